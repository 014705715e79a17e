import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

interface ChunkMeta {
  getModuleInfo(id: string): { isEntry: boolean; importers: readonly string[] } | null;
}
type ModuleInfo = ChunkMeta["getModuleInfo"];

// Whether the page's entry reaches the module through static imports alone.
function neededAtStart(id: string, info: ModuleInfo, seen = new Set<string>()): boolean {
  if (seen.has(id)) return false;
  seen.add(id);
  const module = info(id);
  if (!module) return false;
  if (module.isEntry) return true;
  return module.importers.some((importer) => neededAtStart(importer, info, seen));
}

// Everything the first frame imports is one file, so the page fetches and
// evaluates it in one go; the views fetched later keep chunks of their own.
function chunkOf(id: string, meta: ChunkMeta): string | undefined {
  return neededAtStart(id, meta.getModuleInfo) ? "app" : undefined;
}

export default defineConfig(({ mode }) => ({
  plugins: [svelte()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  resolve: mode === "test" ? { conditions: ["browser"] } : undefined,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: false,
    rollupOptions: { output: { manualChunks: chunkOf } },
  },
  test: {
    environment: "node",
    include: ["**/*.test.ts"],
    exclude: ["node_modules/**", "dist/**", "dist-e2e/**"],
  },
}));
