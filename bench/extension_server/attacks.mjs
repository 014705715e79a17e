// The running program under hostile local clients: 200 HTTP/1.1 connections
// holding 2 MiB - 1 of body; 5 HTTP/2 connections x 100 held streams; 20,000
// idle connections; 256 HTTP/2 connections with a closed window and 8 token
// streams each; 128 connections announcing a 10-byte body and sending none;
// 8 connections announcing a chunked body and sending none.
// For each: the memory of the program and its web processes (summed PSS)
// before, at its peak and after; GET /token from another client meanwhile
// (and a real page of 64 KiB posted, where the attack is on bodies); whether
// export_pdf and plugin:sql|load still work.
// usage: unshare --net bash -c 'ip link set lo up; exec scripts/with-test-session node bench/extension_server/attacks.mjs [SECONDS_EACH] [ATTACK,...] [BINARY]'
// ATTACK is an attacker kind (h1-bodies, h2-streams, idle, h2-zero-window,
// tiny-bodies, chunked-bodies); BINARY another build of the test program, to compare.

import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";

import { startTavro } from "../../tests/e2e/harness.mjs";
import {
  ORIGIN,
  fetchToken,
  median,
  openFds,
  pageBody,
  ownPssMiB,
  programPid,
  pssMiB,
  sleep,
} from "./program.mjs";

const seconds = Number(process.argv[2] ?? 10);
const chosen = process.argv[3] ? process.argv[3].split(",") : null;
const binary = process.argv[4];

// One request on a connection of its own: its status (or error) and the time
// to the whole answer in ms.
function timed(path, options, body) {
  return new Promise((resolve) => {
    const start = performance.now();
    const request = http.request(
      `http://127.0.0.1:11420${path}`,
      { agent: false, timeout: 5000, ...options },
      (answer) => {
        answer.resume();
        answer.on("end", () =>
          resolve({ status: answer.statusCode, ms: performance.now() - start }),
        );
      },
    );
    request.on("timeout", () => request.destroy(new Error("time-out")));
    request.on("error", (e) =>
      resolve({ status: e.code ?? e.message, ms: performance.now() - start }),
    );
    request.end(body);
  });
}

// GET /token.
function timedToken() {
  return timed("/token", { headers: { Origin: ORIGIN } });
}

// A real page posted with the token.
function timedPost(token, body) {
  return timed(
    "/extract",
    {
      method: "POST",
      headers: {
        Origin: ORIGIN,
        "Content-Type": "application/json",
        "Content-Length": body.length,
        Authorization: `Bearer ${token}`,
      },
    },
    body,
  );
}

function startAttacker(kind, count) {
  const child = spawn(
    process.execPath,
    [join(import.meta.dirname, "attacker.mjs"), kind, String(count ?? "")],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const ready = new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => d.toString().includes("ready") && resolve());
    child.on("exit", (code) =>
      reject(new Error(`attacker ${kind} ended: ${code}`)),
    );
  });
  return { child, ready };
}

// The descriptor limit here is 20,000 a process, so 20,000 idle connections
// take two attacking processes.
const ALL_ATTACKS = [
  ["200 HTTP/1.1 bodies of 2 MiB - 1", [["h1-bodies"]], false],
  ["5 HTTP/2 connections x 100 streams of 2 MiB - 1", [["h2-streams"]], false],
  [
    "20,000 idle connections",
    [
      ["idle", 10000],
      ["idle", 10000],
    ],
    false,
  ],
  [
    "256 HTTP/2 connections x 8 GET /token streams, window 0",
    [["h2-zero-window", 256]],
    false,
  ],
  [
    "128 HTTP/1.1 bodies announced as 10 bytes, never sent",
    [["tiny-bodies", 128]],
    true,
  ],
  [
    "8 HTTP/1.1 chunked bodies announced, never sent",
    [["chunked-bodies", 8]],
    true,
  ],
];
const ATTACKS = ALL_ATTACKS.filter(
  ([, attackers]) => !chosen || chosen.includes(attackers[0][0]),
);

async function stopAttacker({ child }) {
  const gone = new Promise((r) =>
    child.exitCode !== null ? r() : child.once("exit", r),
  );
  child.kill("SIGTERM");
  await gone;
}

const tavro = await startTavro(binary ? { binary } : {});
try {
  const program = programPid(tavro.driverPid);
  const token = await fetchToken();
  const page = Buffer.from(pageBody(64 * 1024));
  const pdf = join(tavro.home, "attack.pdf");
  // Exports go only where the save dialog answered; the test build's dialog
  // answers from a queue.
  await tavro.invoke("plugin:dialog|test_queue_answers", { answers: [pdf] });
  await tavro.invoke("plugin:dialog|save", {});
  const stillWorks = async () => {
    const exported = await tavro.invoke("export_pdf", {
      markdown: "# T\n\nText.",
      path: pdf,
    });
    const loaded = await tavro.invoke("plugin:sql|load", {
      db: "sqlite:tavro.db",
    });
    return {
      export_pdf:
        exported.ok && existsSync(pdf) ? "ok" : JSON.stringify(exported),
      "plugin:sql|load": loaded.ok ? "ok" : JSON.stringify(loaded),
    };
  };
  // Once before, so that what the first export loads is in every baseline.
  await stillWorks();
  console.log(`program ${program}; each attack held for ${seconds} s`);
  if (binary) console.log(`binary ${binary}`);
  for (const [name, attackers, posts] of ATTACKS) {
    await sleep(1000);
    const before = pssMiB(program);
    const ownBefore = ownPssMiB(program);
    let ownPeak = ownBefore;
    const fdsBefore = openFds(program);
    const running = attackers.map(([kind, count]) =>
      startAttacker(kind, count),
    );
    await Promise.all(running.map((a) => a.ready));
    let peak = before;
    let fdPeak = fdsBefore;
    const tokens = [];
    const pages = [];
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      peak = Math.max(peak, pssMiB(program));
      ownPeak = Math.max(ownPeak, ownPssMiB(program));
      fdPeak = Math.max(fdPeak, openFds(program));
      tokens.push(await timedToken());
      if (posts) pages.push(await timedPost(token, page));
      await sleep(200);
    }
    const works = await stillWorks();
    for (const attacker of running) await stopAttacker(attacker);
    await sleep(3000);
    const after = pssMiB(program);
    const ownAfter = ownPssMiB(program);
    const fdsAfter = openFds(program);
    const ms = tokens.map((t) => t.ms);
    const failed = tokens.filter((t) => t.status !== 200);
    console.log(`attack: ${name}`);
    console.log(
      `  PSS of program and web processes: before ${before.toFixed(1)} MiB, peak ${peak.toFixed(1)} MiB (+${(peak - before).toFixed(1)}), 3 s after ${after.toFixed(1)} MiB (goal: at most +100 MiB)`,
    );
    const web = (total, own) => (total - own).toFixed(1);
    console.log(
      `  PSS of the web processes alone: before ${web(before, ownBefore)} MiB, 3 s after ${web(after, ownAfter)} MiB`,
    );
    console.log(
      `  PSS of the program's own process: before ${ownBefore.toFixed(1)} MiB, peak ${ownPeak.toFixed(1)} MiB (+${(ownPeak - ownBefore).toFixed(1)}), 3 s after ${ownAfter.toFixed(1)} MiB`,
    );
    console.log(
      `  the program's descriptors: before ${fdsBefore}, peak ${fdPeak}, after ${fdsAfter}`,
    );
    console.log(
      `  GET /token from another client: ${tokens.length} requests, ${failed.length} not 200${failed.length ? ` (${[...new Set(failed.map((t) => t.status))].join(", ")})` : ""}, median ${median(ms).toFixed(1)} ms, max ${Math.max(...ms).toFixed(1)} ms (goal: within 100 ms)`,
    );
    const prompt = tokens.filter((t) => t.status === 200 && t.ms <= 100);
    console.log(
      `  GET /token answered 200 within 100 ms: ${prompt.length} of ${tokens.length}`,
    );
    if (posts) {
      const pageMs = pages.map((p) => p.ms);
      const refused = pages.filter((p) => p.status !== 200);
      console.log(
        `  POST /extract of a real 64 KiB page: ${pages.length} posts, ${pages.length - refused.length} answered 200${refused.length ? ` (others: ${[...new Set(refused.map((p) => p.status))].join(", ")})` : ""}, median ${median(pageMs).toFixed(1)} ms`,
      );
    }
    console.log(
      `  during the attack: export_pdf ${works.export_pdf}, plugin:sql|load ${works["plugin:sql|load"]}`,
    );
  }
  const after = await stillWorks();
  console.log(
    `after all attacks: export_pdf ${after.export_pdf}, plugin:sql|load ${after["plugin:sql|load"]}`,
  );
} finally {
  await tavro.stop();
}
