// Times parseContent on generated inputs: syntactic mode on HTML pages of 2 and
// 4 MiB, ai mode on Markdown answers of 1 and 2 MiB, and the deep syntactic
// split of a 2 MiB page. Prints the median of several runs per case.
//
// The interface's modules are loaded through Vite (from ui/, with its own
// configuration) so the stores compile as they do in the application; the
// HTML blocks of the deep split are parsed by jsdom's DOMParser.

import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const require = createRequire(resolve(ui, "package.json"));
const { createServer } = await import(require.resolve("vite"));
const { JSDOM } = require("jsdom");

globalThis.DOMParser = new JSDOM("").window.DOMParser;

const MiB = 1024 * 1024;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);

function htmlPage(bytes) {
  const parts = [
    "<!doctype html><html><head><title>Bench</title></head><body>",
  ];
  let size = parts[0].length;
  for (let i = 0; size < bytes; i++) {
    const level = (i % 3) + 1;
    const section =
      `<h${level}>Section ${i} heading</h${level}>` +
      `<p>Paragraph ${i} with <a href="/p/${i}">a link</a> and some &amp; entities &lt;here&gt;.</p>` +
      `<ul><li>First item of ${i}</li><li>Second item of ${i}</li></ul>` +
      `<blockquote>Quoted words ${i}</blockquote>\n`;
    parts.push(section);
    size += section.length;
  }
  parts.push("</body></html>");
  return parts.join("");
}

function markdownAnswer(bytes) {
  const parts = ["# Answer title\n\nSure, here is the plan you asked for.\n\n"];
  let size = parts[0].length;
  for (let i = 0; size < bytes; i++) {
    const section =
      `## Part ${i}\n\nSome **bold** text and \`code\` in paragraph ${i}.\n\n` +
      `### Detail ${i}\n\n- point one of ${i}\n- point two of ${i}\n\n`;
    parts.push(section);
    size += section.length;
  }
  return parts.join("");
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await createServer({
  root: ui,
  configFile: resolve(ui, "vite.config.ts"),
  logLevel: "error",
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: "custom",
});

try {
  const { parseContent } = await server.ssrLoadModule("/services/parser.ts");
  const { settings } = await server.ssrLoadModule("/stores/settings.svelte.ts");

  const cases = [
    {
      name: "syntactic, HTML 2 MiB",
      mode: "syntactic",
      deep: false,
      text: htmlPage(2 * MiB),
    },
    {
      name: "syntactic, HTML 4 MiB",
      mode: "syntactic",
      deep: false,
      text: htmlPage(4 * MiB),
    },
    {
      name: "ai, Markdown 1 MiB",
      mode: "ai",
      deep: false,
      text: markdownAnswer(1 * MiB),
    },
    {
      name: "ai, Markdown 2 MiB",
      mode: "ai",
      deep: false,
      text: markdownAnswer(2 * MiB),
    },
    {
      name: "syntactic deep, HTML 2 MiB (jsdom)",
      mode: "syntactic",
      deep: true,
      text: htmlPage(2 * MiB),
    },
  ];

  console.log(`parseContent, median of ${RUNS} runs (after one warm-up run)`);
  const results = {};
  for (const { name, mode, deep, text } of cases) {
    settings.parserMode = mode;
    settings.syntacticDeep = deep;
    let atoms = await parseContent(text, "bench", "Bench", true);
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      const started = performance.now();
      atoms = await parseContent(text, "bench", "Bench", true);
      times.push(performance.now() - started);
    }
    results[name] = median(times);
    const size = (text.length / MiB).toFixed(2);
    console.log(
      `  ${name.padEnd(36)} ${results[name].toFixed(1).padStart(8)} ms  (${size} Mi chars, ${atoms.length} atoms)`,
    );
  }
  const ratio = (big, small) => (results[big] / results[small]).toFixed(2);
  console.log(
    `  HTML 4 MiB / 2 MiB: ${ratio("syntactic, HTML 4 MiB", "syntactic, HTML 2 MiB")}×`,
  );
  console.log(
    `  Markdown 2 MiB / 1 MiB: ${ratio("ai, Markdown 2 MiB", "ai, Markdown 1 MiB")}×`,
  );
} finally {
  await server.close();
}
