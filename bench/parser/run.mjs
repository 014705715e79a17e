// Times parseContent in every parser mode on generated inputs of 1, 2 and 4 MiB
// and prints the median of several runs per case with the growth from one size
// to the next (a linear parser doubles its time when its input doubles).
//
// The interface's modules are loaded through Vite (from ui/, with its own
// configuration) so the stores compile as they do in the application; the
// HTML blocks of the deep split are parsed by jsdom's DOMParser, and the model
// of the semantic mode is out of reach (its call fails at once), so that case
// times the parser's own work around the model.

import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";

import { median } from "../measure.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const require = createRequire(resolve(ui, "package.json"));
const { createServer } = await import(require.resolve("vite"));
const { JSDOM } = require("jsdom");

globalThis.DOMParser = new JSDOM("").window.DOMParser;
globalThis.fetch = async () => {
  throw new TypeError("no model server in the benchmark");
};
console.error = () => undefined;

// Each timed run starts from a collected heap, so it pays for its own garbage
// and not for what the cases before it left.
setFlagsFromString("--expose-gc");
const collectGarbage = runInNewContext("gc");

const MiB = 1024 * 1024;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
// jsdom's parser is slow; the deep split gets fewer runs.
const DEEP_RUNS = Number(process.env.BENCH_DEEP_RUNS ?? 3);
const SIZES = [1, 2, 4];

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

function chatTranscript(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const turn =
      `User: question ${i} about the plan?\n` +
      `Assistant: answer ${i}, with a detail\nand a second line ${i}.\n\n`;
    parts.push(turn);
    size += turn.length;
  }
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

const server = await createServer({
  root: ui,
  configFile: resolve(ui, "vite.config.ts"),
  logLevel: "error",
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: "custom",
});

try {
  const { parseContent } = await server.ssrLoadModule("/services/parser/parser.ts");
  const { settings } = await server.ssrLoadModule("/stores/settings.svelte.ts");

  const cases = [
    { name: "ai, Markdown", mode: "ai", input: markdownAnswer },
    { name: "syntactic, HTML", mode: "syntactic", input: htmlPage },
    { name: "syntactic, chat", mode: "syntactic", input: chatTranscript },
    { name: "syntactic, Markdown", mode: "syntactic", input: markdownAnswer },
    {
      name: "syntactic deep, HTML (jsdom)",
      mode: "syntactic",
      deep: true,
      input: htmlPage,
    },
    { name: "semantic, HTML (no model)", mode: "semantic", input: htmlPage },
    { name: "manual, Markdown", mode: "manual", input: markdownAnswer },
  ];

  console.log(
    `parseContent, median of ${RUNS} runs (${DEEP_RUNS} for the deep split) after one warm-up run, the sizes in turn`,
  );
  console.log(
    `  ${"case".padEnd(30)} ${SIZES.map((n) => `${n} MiB`.padStart(10)).join("")}   2/1 MiB  4/2 MiB  atoms at 4 MiB`,
  );
  for (const { name, mode, deep = false, input } of cases) {
    settings.parserMode = mode;
    settings.syntacticDeep = deep;
    const runs = deep ? DEEP_RUNS : RUNS;
    const texts = SIZES.map((size) => input(size * MiB));
    let atoms = [];
    for (const text of texts)
      atoms = await parseContent(text, "bench", "Bench", true);
    // The sizes take turns, so a change in the machine's load hits all three.
    const samples = SIZES.map(() => []);
    for (let run = 0; run < runs; run++) {
      for (const [i, text] of texts.entries()) {
        atoms = [];
        collectGarbage();
        const started = performance.now();
        atoms = await parseContent(text, "bench", "Bench", true);
        samples[i].push(performance.now() - started);
      }
    }
    const times = samples.map(median);
    const cells = times.map((t) => `${t.toFixed(1)} ms`.padStart(10)).join("");
    const growth = (a, b) => `${(times[b] / times[a]).toFixed(2)}×`.padStart(9);
    console.log(
      `  ${name.padEnd(30)} ${cells}${growth(0, 1)}${growth(1, 2)}  ${atoms.length}`,
    );
  }
} finally {
  await server.close();
}
