// The running program for the extension-server benchmarks: its processes, their
// memory, and the extension's first step (the token).

import { readdirSync } from "node:fs";

import {
  EXTENSION_SERVER,
  fetchToken as fetchTokenFrom,
  programPid,
  sleep,
} from "../../tests/e2e/harness.mjs";
import { median, programPssMiB, pssKiB } from "../measure.mjs";

export const BASE = EXTENSION_SERVER;
export const ORIGIN = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
export const PAGE_BYTES = 2 * 1024 * 1024;

export { median, programPid, sleep };

/** Summed PSS in MiB of the program and its web processes. */
export const pssMiB = programPssMiB;

/** PSS in MiB of the program's own process (where the server runs). */
export const ownPssMiB = (program) => pssKiB(program) / 1024;

/** Open descriptors of the program itself. */
export const openFds = (program) => readdirSync(`/proc/${program}/fd`).length;

export const fetchToken = () => fetchTokenFrom(ORIGIN);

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
