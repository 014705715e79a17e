// Undo and session switching at the size of real sessions, in the real window.
//
// Steps and undos: with 50, 2,000, 10,000 and 20,000 atoms in memory (a stored
// session beside the demonstration one, which the canvas shows), one card of the
// canvas moved per step: the step until the next frame, and one undo including
// its database write until the next frame; medians over interleaved rounds. The
// memory of 50 steps at each size is the web process's summed PSS before and
// after them (the engine collects garbage when it likes, so it is rough; the
// Vitest benchmark beside this file gives the exact heap figure).
//
// Switches: two stored sessions of 200 atoms opened one after the other through
// the history panel; the web process's PSS after 10, 100 and 300 switches.
//
// usage: scripts/with-test-session node bench/stores/window.mjs [ROUNDS]

import { sleep, startTavro } from "../../tests/e2e/harness.mjs";
import { commandOf, descendants, median, summedPssKiB } from "../measure.mjs";

const ROUNDS = Number(process.argv[2] ?? 3);
const SIZES = [50, 2000, 10000, 20000];
const STEPS = 50;
const UNDOS = 25;
const SWITCH_MARKS = [10, 100, 300];

/** Summed PSS of the web processes, and of the program with all its children. */
function memory(driverPid) {
  const pids = descendants(driverPid);
  const web = pids.filter((pid) =>
    commandOf(pid).startsWith("WebKitWebProces"),
  );
  return { web: summedPssKiB(web) / 1024, all: summedPssKiB(pids) / 1024 };
}

const setUp = `
  const { database: db, atoms, history, sessions } = window.__TAVRO_TEST__;
  const [largest, switchSize] = arguments;
  return (async () => {
    const now = Date.now();
    const session = (id, title) => ({ id, title, created_at: now, updated_at: now, pinned: false,
      token_count: 0, origin: "internal", query: null, url: null, subtitle: null });
    const atom = (sessionId, id, parent, depth, i) => ({ id, title: "Title " + id,
      body: "Body of " + id + " " + "x".repeat(160), parent_id: parent, session_id: sessionId,
      timestamp: now + i, noise: false, depth, raw_content: "Raw " + id + " " + "y".repeat(120),
      children_parsed: true, x: (i % 100) * 310, y: Math.floor(i / 100) * 130 });
    const tree = (sessionId, size) => {
      const list = [];
      for (let i = 0; i < size; i++) {
        const parent = i === 0 ? null : sessionId + "-" + Math.floor((i - 1) / 20);
        list.push(atom(sessionId, sessionId + "-" + i, parent, parent ? 1 : 0, i));
      }
      return list;
    };
    await db.saveSession(session("bench", "Bench"));
    await db.saveAtoms(tree("bench", largest));
    for (const id of ["switch-a", "switch-b"]) {
      await db.saveSession(session(id, "Switch " + id.slice(-1)));
      await db.saveAtoms(tree(id, switchSize));
    }
    sessions.sessions = [...sessions.sessions, ...["switch-a", "switch-b"].map((id) =>
      session(id, "Switch " + id.slice(-1)))];
    window.__bench = { tree: await db.loadAtoms("bench") };
    return atoms.atoms.filter((a) => a.session_id === "demo").length;
  })();`;

// Holds `size` atoms in memory: the demonstration session and part of the bench one.
const fill = `
  const { atoms } = window.__TAVRO_TEST__;
  const [size] = arguments;
  atoms.clearSession("bench");
  const demo = atoms.atoms.length;
  atoms.showSession("bench", window.__bench.tree.slice(0, size - demo));
  return atoms.atoms.length;`;

const frame =
  "new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))";

const steps = `
  const { atoms } = window.__TAVRO_TEST__;
  const [count] = arguments;
  return (async () => {
    const card = atoms.atoms.find((a) => a.session_id === "demo" && a.parent_id !== null).id;
    const from = atoms.positions.get(card);
    const times = [];
    let inStep = 0;
    for (let i = 1; i <= count; i++) {
      await ${frame};
      const t = performance.now();
      atoms.setPosition(card, from.x + (i % 7) * 10, from.y + i);
      inStep += performance.now() - t;
      await ${frame};
      times.push(performance.now() - t);
    }
    return { times, inStep: inStep / count };
  })();`;

const undos = `
  const { atoms, history } = window.__TAVRO_TEST__;
  const [count] = arguments;
  return (async () => {
    const times = [];
    let written = 0;
    for (let i = 0; i < count; i++) {
      await ${frame};
      const t = performance.now();
      const snapshot = history.travel(-1);
      if (!snapshot) break;
      await atoms.applySnapshot(snapshot);
      written += performance.now() - t;
      await ${frame};
      times.push(performance.now() - t);
    }
    return { times, written: written / times.length };
  })();`;

// Opens the panel and clicks the other switch session, `count` times over.
const switches = `
  const { sessions, atoms } = window.__TAVRO_TEST__;
  const [count] = arguments;
  const until = async (check) => { while (!check()) await ${frame}; };
  return (async () => {
    const times = [];
    for (let i = 0; i < count; i++) {
      const target = sessions.activeSessionId === "switch-a" ? "switch-b" : "switch-a";
      const t = performance.now();
      document.querySelector(".app__history-toggle").click();
      await until(() => document.querySelector(".history-panel__item"));
      const item = [...document.querySelectorAll(".history-panel__item")]
        .find((e) => e.textContent.includes("Switch " + target.slice(-1)));
      item.click();
      await until(() => sessions.activeSessionId === target && !document.querySelector(".history-panel")
        && document.querySelector('.canvas__atom-wrapper[data-atom-id="' + target + '-0"]'));
      await ${frame};
      times.push(performance.now() - t);
    }
    return times;
  })();`;

const tavro = await startTavro();
try {
  await tavro.scriptTimeout(900000);
  await tavro.waitForStartUp();
  await tavro.execute(setUp, [Math.max(...SIZES), 200], 900000);

  const figures = new Map(
    SIZES.map((n) => [
      n,
      { step: [], inStep: [], undo: [], written: [], stepsMiB: [] },
    ]),
  );
  for (let round = 0; round < ROUNDS; round++) {
    for (const size of round % 2 ? [...SIZES].reverse() : SIZES) {
      const held = await tavro.execute(fill, [size], 900000);
      if (held !== size)
        throw new Error(`holding ${held} atoms instead of ${size}`);
      await sleep(1000);
      const before = memory(tavro.driverPid).web;
      const stepped = await tavro.execute(steps, [STEPS], 900000);
      const after = memory(tavro.driverPid).web;
      const undone = await tavro.execute(undos, [UNDOS], 900000);
      const f = figures.get(size);
      f.step.push(median(stepped.times));
      f.inStep.push(stepped.inStep);
      f.undo.push(median(undone.times));
      f.written.push(undone.written);
      f.stepsMiB.push(after - before);
    }
  }
  await tavro.execute(fill, [SIZES[0]], 900000);

  const base = figures.get(SIZES[0]);
  const ratio = (value, of) => (value / of).toFixed(2);
  console.log(
    `steps and undos, medians of ${ROUNDS} interleaved rounds (${STEPS} steps, ${UNDOS} undos each):`,
  );
  for (const [size, f] of figures) {
    const [step, inStep, undo, written] = [
      f.step,
      f.inStep,
      f.undo,
      f.written,
    ].map(median);
    const [baseStep, baseInStep, baseUndo, baseWritten] = [
      base.step,
      base.inStep,
      base.undo,
      base.written,
    ].map(median);
    console.log(
      `  ${String(size).padStart(6)} atoms: step to the next frame ${step.toFixed(1)} ms (×${ratio(step, baseStep)}), ` +
        `in the step itself ${inStep.toFixed(2)} ms (×${ratio(inStep, baseInStep)}); ` +
        `undo to the next frame ${undo.toFixed(1)} ms (×${ratio(undo, baseUndo)}), ` +
        `until stored ${written.toFixed(2)} ms (×${ratio(written, baseWritten)}); ` +
        `web-process PSS across ${STEPS} steps ${median(f.stepsMiB).toFixed(1)} MiB`,
    );
  }

  const marks = [];
  let done = 0;
  const switchTimes = [];
  for (const mark of SWITCH_MARKS) {
    switchTimes.push(...(await tavro.execute(switches, [mark - done], 900000)));
    done = mark;
    const now = memory(tavro.driverPid);
    await sleep(10000);
    const later = memory(tavro.driverPid);
    marks.push({ mark, now, later });
  }
  console.log(
    `session switches through the panel (two sessions of 200 atoms), median ${median(switchTimes).toFixed(0)} ms each:`,
  );
  for (const { mark, now, later } of marks) {
    console.log(
      `  after ${String(mark).padStart(3)}: web process ${now.web.toFixed(0)} MiB (×${ratio(now.web, marks[0].now.web)}), ` +
        `10 s later ${later.web.toFixed(0)} MiB (×${ratio(later.web, marks[0].later.web)}); ` +
        `program with all its processes ${now.all.toFixed(0)} MiB`,
    );
  }
} finally {
  await tavro.stop();
}
