// Prints the time of adding and storing a 10,000-atom parse and of one undo in a
// 10,000-atom session, through the bridge onto the SQL fake (sql.js). Asserts no
// timing: the figures are for reading.
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { it } from "vitest";
import {
  freshStores,
  makeAtom,
  makeSession,
} from "../../ui/tests/fakes/stores";
import type { Atom } from "../../ui/services/types";

const SIZE = 10_000;

// A parsed answer: one root, 99 sections, each with 100 sub-items (10,000 atoms).
function parsedAnswer(sessionId: string): Atom[] {
  const list: Atom[] = [makeAtom("root", { session_id: sessionId })];
  for (let s = 0; list.length < SIZE; s++) {
    const section = makeAtom(`sec${s}`, {
      session_id: sessionId,
      parent_id: "root",
      depth: 1,
      body: "x".repeat(200),
    });
    list.push(section);
    for (let i = 0; i < 100 && list.length < SIZE; i++) {
      list.push(
        makeAtom(`sec${s}-${i}`, {
          session_id: sessionId,
          parent_id: section.id,
          depth: 2,
          body: "y".repeat(120),
        }),
      );
    }
  }
  return list;
}

const ms = (from: number) => `${(performance.now() - from).toFixed(1)} ms`;

it("stores: 10,000 atoms", { timeout: 120_000 }, async () => {
  const stores = await freshStores();
  await stores.db.saveSession(makeSession("s1"));
  stores.sessions.addExistingSession(makeSession("s1"));
  const answer = parsedAnswer("s1");

  const engineBefore = stores.run.sql.engineMs();
  let t = performance.now();
  stores.atoms.addAtoms(answer);
  const added = performance.now() - t;
  t = performance.now();
  await stores.db.saveAtoms(answer);
  const saved = performance.now() - t;
  const savedInEngine = stores.run.sql.engineMs() - engineBefore;
  const statements = stores.run.sql
    .executed()
    .filter((s) => s.query.startsWith("INSERT OR REPLACE")).length;

  t = performance.now();
  stores.atoms.showSession("s1");
  const snapshot = ms(t);

  stores.atoms.deleteAtomWithDescendants("sec0");
  await stores.settle();
  const undoEngineBefore = stores.run.sql.engineMs();
  t = performance.now();
  await stores.atoms.applySnapshot(stores.history.travel(-1)!);
  const undo = ms(t);
  const undoInEngine = stores.run.sql.engineMs() - undoEngineBefore;
  const back = (await stores.db.loadAtoms("s1")).length;

  console.log(
    [
      `addAtoms (${SIZE} atoms, with layout): ${added.toFixed(1)} ms`,
      `saveAtoms (${statements} statements): ${saved.toFixed(1)} ms, of which ${savedInEngine.toFixed(1)} ms in the SQL engine`,
      `addAtoms + saveAtoms: ${(added + saved).toFixed(1)} ms`,
      `first snapshot of ${SIZE} atoms: ${snapshot}`,
      `undo of a ${SIZE}-atom session (delete 101, save ${SIZE}): ${undo}, of which ${undoInEngine.toFixed(1)} ms in the SQL engine; stored afterwards: ${back}`,
    ].join("\n"),
  );
});

// The heap the atoms themselves take and what 50 recorded steps add to it, at
// each size, after a full garbage collection (exact, unlike the window's PSS).
it("stores: memory of 50 steps", { timeout: 300_000 }, async () => {
  setFlagsFromString("--expose-gc");
  const gc = runInNewContext("gc") as () => void;
  const heap = () => {
    gc();
    gc();
    return process.memoryUsage().heapUsed;
  };
  const mib = (bytes: number) => `${(bytes / 2 ** 20).toFixed(2)} MiB`;
  const lines: string[] = [];
  // Records as a load gives them: each with its own texts.
  const records = (size: number): Atom[] =>
    parsedAnswer("s1")
      .concat(parsedAnswer("s1").map((a) => ({ ...a, id: `${a.id}b` })))
      .slice(0, size)
      .map((a, i) => ({
        ...a,
        body: `${a.body}${i}`,
        raw_content: `${a.raw_content}${i}`,
        x: i,
        y: 0,
      }));
  const fiftySteps = async (stores: Stores) => {
    const card = stores.atoms.atoms[0].id;
    for (let i = 1; i <= 50; i++) stores.atoms.setPosition(card, i, i);
    await stores.settle();
  };
  for (const size of [50, 2000, 10000, 20000]) {
    const stores = await freshStores();
    await stores.db.saveSession(makeSession("s1"));
    stores.sessions.addExistingSession(makeSession("s1"));
    // Every code path once, so that compiled code is not counted below.
    stores.atoms.showSession("s1", records(50));
    await fiftySteps(stores);
    stores.atoms.clearSession("s1");
    stores.atoms.showSession("s1");
    const empty = heap();
    stores.atoms.showSession("s1", records(size));
    const loaded = heap();
    await fiftySteps(stores);
    const stepped = heap();
    const own = loaded - empty;
    const steps = stepped - loaded;
    lines.push(
      `${String(size).padStart(6)} atoms: the atoms ${mib(own)}, 50 steps ${mib(steps)} (${((steps / own) * 100).toFixed(1)} % of the atoms)`,
    );
  }
  console.log(lines.join("\n"));
});
