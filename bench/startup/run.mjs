// Start-up benchmark against the floor of the stack. Each round starts the
// floor program (a GTK 3 window with one WebKitGTK 4.1 web view and a one-line
// page, bench/startup/floor.c) and then the released program, so the two are
// measured interleaved under the same load. Per start it measures:
//   - exec to first frame: exec_clock reads the wall clock just before exec and
//     passes it in BENCH_EXEC_EPOCH_MS; the floor prints its first painted
//     frame, and the program, started with TAVRO_PRINT_FIRST_FRAME, prints the
//     page's mark for the first frame painted with the demonstration session's
//     atoms;
//   - memory once idle: summed Pss of the program and all its descendants (the
//     WebKit processes), read from /proc/PID/smaps_rollup after the first frame
//     and a settling pause.
// No WebDriver is involved. Each program runs once unmeasured first (so its
// files are cached and the demonstration database exists), then every round
// starts it anew in the same home.
//
// usage (from the top of the tree, after building):
//   unshare --net bash -c 'ip link set lo up; exec scripts/with-test-session node bench/startup/run.mjs [ROUNDS [BINARY...]]'
// Further BINARY arguments are other builds of the program (say, before and
// after a change), measured in the same rounds after the released one.

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { ROOT, homeEnv } from "../../tests/e2e/harness.mjs";
import { descendants, median, summedPssKiB } from "../measure.mjs";

const EXEC_CLOCK = join(ROOT, "build/bench/startup/bench_exec_clock");
const PROGRAMS = [
  {
    name: "floor",
    binary: join(ROOT, "build/bench/startup/bench_startup_floor"),
    stream: "stdout",
    mark: /^first-frame (\d+(?:\.\d+)?)$/m,
  },
  {
    name: "tavro",
    binary: join(ROOT, "build/host/tavro"),
    stream: "stderr",
    mark: /^first-session-shown (\d+(?:\.\d+)?)$/m,
  },
];
for (const binary of process.argv.slice(3))
  PROGRAMS.push({ ...PROGRAMS[1], name: binary, binary: resolve(binary) });
const rounds = Number(process.argv[2] ?? 7);
const SETTLE_MS = 2500;
const TIMEOUT_MS = 60000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function execTime(pid) {
  const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const entry = environ.find((e) => e.startsWith("BENCH_EXEC_EPOCH_MS="));
  return Number(entry.slice("BENCH_EXEC_EPOCH_MS=".length));
}

function homeFor(name) {
  const home = mkdtempSync(
    join(
      process.env.TAVRO_TEST_SCRATCH ?? tmpdir(),
      `startup-${name.replace(/\W/g, "_")}-`,
    ),
  );
  for (const dir of [".config", ".cache", ".local/share"])
    mkdirSync(join(home, dir), { recursive: true });
  return home;
}

/** Starts the program, waits for its first frame and for it to settle; answers ms and KiB. */
async function measure(program, home) {
  const child = spawn(EXEC_CLOCK, [program.binary], {
    env: homeEnv(home, { TAVRO_PRINT_FIRST_FRAME: "1" }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  const exited = new Promise((r) => child.once("exit", r));
  try {
    const output = { stdout: "", stderr: "" };
    const frame = await new Promise((ok, fail) => {
      const timer = setTimeout(
        () =>
          fail(
            new Error(
              `${program.name}: no first frame in ${TIMEOUT_MS} ms:\n${output.stderr}`,
            ),
          ),
        TIMEOUT_MS,
      );
      for (const stream of ["stdout", "stderr"]) {
        child[stream].on("data", (data) => {
          output[stream] += data;
          const found =
            stream === program.stream && program.mark.exec(output[stream]);
          if (found) {
            clearTimeout(timer);
            ok(Number(found[1]));
          }
        });
      }
      child.once("exit", (code, signal) =>
        fail(
          new Error(
            `${program.name} ended (${code ?? signal}):\n${output.stderr}`,
          ),
        ),
      );
    });
    const firstFrameMs = frame - execTime(child.pid);
    await sleep(SETTLE_MS);
    const pids = [child.pid, ...descendants(child.pid)];
    const kib = summedPssKiB(pids);
    const anonKiB = summedPssKiB(pids, "Pss_Anon");
    return { firstFrameMs, kib, anonKiB, processes: pids.length };
  } finally {
    child.kill("SIGTERM");
    await exited;
  }
}

const homes = Object.fromEntries(
  PROGRAMS.map((p) => [p.name, homeFor(p.name)]),
);
for (const program of PROGRAMS) await measure(program, homes[program.name]);

const results = Object.fromEntries(PROGRAMS.map((p) => [p.name, []]));
const others = PROGRAMS.slice(1);
for (let round = 0; round < rounds; round++) {
  for (const program of PROGRAMS)
    results[program.name].push(await measure(program, homes[program.name]));
  const f = results.floor[round];
  const line = [
    `round ${round + 1}: floor ${f.firstFrameMs.toFixed(0)} ms, ${(f.kib / 1024).toFixed(1)} MiB`,
  ];
  for (const { name } of others) {
    const t = results[name][round];
    line.push(
      `${name} ${t.firstFrameMs.toFixed(0)} ms (${(t.firstFrameMs / f.firstFrameMs).toFixed(2)}×), ` +
        `${(t.kib / 1024).toFixed(1)} MiB (${(t.kib / f.kib).toFixed(2)}×)`,
    );
  }
  console.log(line.join("; "));
}

function summary(label, key, unit, scale) {
  console.log(label);
  const floor = median(results.floor.map((r) => r[key]));
  console.log(`  floor: median ${(floor / scale).toFixed(1)} ${unit}`);
  for (const { name } of others) {
    const own = median(results[name].map((r) => r[key]));
    const ratios = results[name].map((r, i) => r[key] / results.floor[i][key]);
    console.log(
      `  ${name}: median ${(own / scale).toFixed(1)} ${unit}, ratio of medians ${(own / floor).toFixed(2)}×, ` +
        `median of per-round ratios ${median(ratios).toFixed(2)}×`,
    );
  }
}

console.log(
  `${rounds} rounds, the programs in turn in each; memory read ${SETTLE_MS} ms after the first frame; ` +
    `${results.tavro[0].processes} processes summed for tavro`,
);
summary(
  "exec to first frame (tavro: the demonstration session's atoms drawn)",
  "firstFrameMs",
  "ms",
  1,
);
summary(
  "summed PSS, program and its WebKit processes, once idle",
  "kib",
  "MiB",
  1024,
);
summary("  of it anonymous (Pss_Anon)", "anonKiB", "MiB", 1024);
