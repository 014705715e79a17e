// The running program for the extension-server benchmarks: its processes, their
// memory, and the extension's first step (the token).

import { readFileSync, readdirSync } from "node:fs";

export const BASE = "http://127.0.0.1:11420";
export const ORIGIN = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
export const PAGE_BYTES = 2 * 1024 * 1024;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const median = (xs) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function children(pid) {
  const out = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const text = readFileSync(
      `/proc/${pid}/task/${task}/children`,
      "utf8",
    ).trim();
    if (text) out.push(...text.split(/\s+/).map(Number));
  }
  return out;
}

function descendants(pid) {
  const all = [];
  for (const child of children(pid)) all.push(child, ...descendants(child));
  return all;
}

const commandOf = (pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim();

/** The program's PID, a descendant of the WebDriver. */
export function programPid(tavro) {
  return descendants(tavro.driverPid).find((pid) =>
    commandOf(pid).startsWith("tavro"),
  );
}

function pssKiB(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB$/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0; // gone meanwhile
  }
}

/** Summed PSS in MiB of the program and its web processes. */
export const pssMiB = (program) =>
  [program, ...descendants(program)].reduce(
    (sum, pid) => sum + pssKiB(pid),
    0,
  ) / 1024;

/** PSS in MiB of the program's own process (where the server runs). */
export const ownPssMiB = (program) => pssKiB(program) / 1024;

/** Open descriptors of the program itself. */
export const openFds = (program) => readdirSync(`/proc/${program}/fd`).length;

export async function fetchToken() {
  for (let i = 0; i < 100; i++) {
    try {
      const answer = await fetch(`${BASE}/token`, {
        headers: { Origin: ORIGIN },
      });
      if (answer.ok) return await answer.text();
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("the extension server did not answer");
}

/** A JSON body of exactly `bytes` bytes holding one page. */
export function pageBody(bytes = PAGE_BYTES) {
  const head =
    '{"source_url":"https://example.com/a","source_title":"A","html":"';
  const tail = '"}';
  const piece = "<p>Tavro turns text into atoms.</p>\\n";
  let html = piece.repeat(
    Math.floor((bytes - head.length - tail.length) / piece.length),
  );
  html += "x".repeat(bytes - head.length - tail.length - html.length);
  return head + html + tail;
}
