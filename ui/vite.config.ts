import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The shell's page interface is split into three small modules (core, events,
// windows) so the application bundle stays one file of its own.
function chunkOf(id: string): string | undefined {
  if (id.includes("/ui/bridge/core.")) return "core";
  if (id.includes("/ui/bridge/event.")) return "event";
  if (id.includes("/ui/bridge/window.")) return "window";
  return undefined;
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
