// Prints the time of adding and storing a 10,000-atom parse and of one undo in a
// 10,000-atom session, through the bridge onto the SQL fake (sql.js). Asserts no
// timing: the figures are for reading.
import { it } from "vitest";
import { freshStores, makeAtom, makeSession } from "../../ui/tests/fakes/stores";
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
  stores.atoms.pushSnapshot();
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
      `pushSnapshot of ${SIZE} atoms: ${snapshot}`,
      `undo of a ${SIZE}-atom session (delete 101, save ${SIZE}): ${undo}, of which ${undoInEngine.toFixed(1)} ms in the SQL engine; stored afterwards: ${back}`,
    ].join("\n"),
  );
});
