// Start-up benchmark: time from the program's exec to the mounted App, and the
// resident memory of the program with its web processes, median of several runs.
// usage: scripts/with-test-session node bench/startup/run.mjs [RUNS]

import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

import { startTavro } from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const ticks = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
const bootTimeMs =
  Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;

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
const startMs = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootTimeMs + (Number(fields[19]) / ticks) * 1000;
};
const rssKiB = (pid) =>
  Number(
    /^VmRSS:\s+(\d+) kB$/m.exec(
      readFileSync(`/proc/${pid}/status`, "utf8"),
    )?.[1] ?? 0,
  );

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const startup = [];
const memory = [];
for (let i = 0; i < runs; i++) {
  const tavro = await startTavro();
  try {
    const program = descendants(tavro.driverPid).find((pid) =>
      commandOf(pid).startsWith("tavro"),
    );
    const mountedAt = await tavro.waitFor(() =>
      tavro.execute(
        "const m = performance.getEntriesByName('app-mounted')[0]; return m && performance.timeOrigin + m.startTime;",
      ),
    );
    startup.push(mountedAt - startMs(program));
    memory.push(
      [program, ...descendants(program)].reduce(
        (sum, pid) => sum + rssKiB(pid),
        0,
      ),
    );
  } finally {
    await tavro.stop();
  }
}
console.log(`runs: ${runs}`);
console.log(
  `exec to mounted App: median ${median(startup).toFixed(0)} ms (runs: ${startup.map((x) => x.toFixed(0)).join(", ")}; 10 ms resolution)`,
);
console.log(
  `resident memory, program and web processes: median ${(median(memory) / 1024).toFixed(1)} MiB`,
);
