// What the benchmarks read of a running program from /proc: its processes (the
// program and its WebKit children), their summed PSS, and the median they print.
// A process that ends while it is read counts as nothing rather than failing
// the run.

import { readFileSync, readdirSync } from "node:fs";

function children(pid) {
  const out = [];
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const task of tasks) {
    try {
      const text = readFileSync(
        `/proc/${pid}/task/${task}/children`,
        "utf8",
      ).trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    } catch {
      // the task ended meanwhile
    }
  }
  return out;
}

/** Every process below `pid`, each before its own children. */
export function descendants(pid) {
  const all = [];
  for (const child of children(pid)) all.push(child, ...descendants(child));
  return all;
}

export const commandOf = (pid) =>
  readFileSync(`/proc/${pid}/comm`, "utf8").trim();

// `field` "Pss_Anon" gives the anonymous part: the processes' own memory,
// without the file-backed rest (shared libraries, fonts) that moves with
// whatever else the machine runs.
export function pssKiB(pid, field = "Pss") {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(
      new RegExp(`^${field}:\\s+(\\d+) kB$`, "m").exec(text)?.[1] ?? 0,
    );
  } catch {
    return 0;
  }
}

export const summedPssKiB = (pids, field = "Pss") =>
  pids.reduce((sum, pid) => sum + pssKiB(pid, field), 0);

/** Summed PSS in MiB of the program and all its processes. */
export const programPssMiB = (program) =>
  summedPssKiB([program, ...descendants(program)]) / 1024;

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
