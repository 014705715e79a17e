import { beforeAll, describe, expect, it, vi } from "vitest";
import {
  freshStores,
  makeAtom,
  makeSession,
  positionOf,
  seedSession,
  type Stores,
} from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

const tree = () => [
  makeAtom("root", { x: 100, y: 100 }),
  makeAtom("a", { parent_id: "root", depth: 1, x: 100, y: 230 }),
  makeAtom("a1", { parent_id: "a", depth: 2, x: 100, y: 302 }),
  makeAtom("b", { parent_id: "root", depth: 1, x: 410, y: 230 }),
];

async function undo(stores: Stores) {
  const snapshot = stores.history.travel(-1);
  if (snapshot) await stores.atoms.applySnapshot(snapshot);
  return snapshot;
}

async function redo(stores: Stores) {
  const snapshot = stores.history.travel(1);
  if (snapshot) await stores.atoms.applySnapshot(snapshot);
  return snapshot;
}

async function storedIds(stores: Stores, sessionId = "s1") {
  await stores.settle();
  return (await stores.db.loadAtoms(sessionId)).map((a) => a.id).sort();
}

/** Start-up: the first session's atoms and the first snapshot. */
async function started(list = tree()) {
  const stores = await freshStores();
  await seedSession(stores, list);
  stores.atoms.pushSnapshot();
  return stores;
}

describe("the list", () => {
  it("keeps the last 50 of 60 steps; 49 undos reach the oldest, the 50th does nothing", async () => {
    const stores = await started([makeAtom("m", { x: 0, y: 0 })]);
    for (let i = 1; i <= 59; i++) stores.atoms.setPosition("m", i, 0);
    expect(stores.history._stack).toHaveLength(50);
    for (let i = 0; i < 49; i++) expect(await undo(stores)).toBeDefined();
    expect(positionOf(stores, "m")).toEqual([10, 0]);
    expect(stores.history.canUndo).toBe(false);
    expect(await undo(stores)).toBeUndefined();
    expect(positionOf(stores, "m")).toEqual([10, 0]);
    expect((await stores.db.loadAtoms("s1"))[0].x).toBe(10);
  });

  it("a new step after an undo drops the redo branch", async () => {
    const stores = await started([makeAtom("m", { x: 0, y: 0 })]);
    stores.atoms.setPosition("m", 1, 1);
    stores.atoms.setPosition("m", 2, 2);
    await undo(stores);
    expect(stores.history.canRedo).toBe(true);
    stores.atoms.setPosition("m", 3, 3);
    expect(stores.history.canRedo).toBe(false);
    expect(await redo(stores)).toBeUndefined();
    expect(positionOf(stores, "m")).toEqual([3, 3]);
  });

  it("a new step after an undo drops the redo branch, in memory and in the database", async () => {
    const stores = await started();
    stores.atoms.deleteAtomWithDescendants("a");
    await undo(stores);
    stores.atoms.setPosition("b", 0, 0);
    await undo(stores);
    // Back to the state before the move, in which the deletion had been undone.
    expect(stores.atoms.atoms.map((a) => a.id).sort()).toEqual(["a", "a1", "b", "root"]);
    expect(positionOf(stores, "b")).toEqual([410, 230]);
    expect(await storedIds(stores)).toEqual(["a", "a1", "b", "root"]);
    expect(stores.history._stack).toHaveLength(2);
  });

  it("a redo at the newest state leaves the cursor there, so the next undo shows", async () => {
    const stores = await started([makeAtom("m", { x: 0, y: 0 })]);
    stores.atoms.setPosition("m", 1, 1);
    expect(await redo(stores)).toBeUndefined();
    expect(stores.history._cursor).toBe(1);
    await undo(stores);
    expect(positionOf(stores, "m")).toEqual([0, 0]);
  });

  it("a snapshot is a copy: later edits do not change it", async () => {
    const stores = await started();
    const [snapshot] = stores.history._stack;
    await stores.atoms.commitAtomEdit("a", "changed", "");
    stores.atoms.setPosition("b", 0, 0);
    expect(snapshot.atoms.find((a) => a.id === "a")?.title).toBe("a");
    expect(snapshot.positions.get("b")).toEqual({ x: 410, y: 230 });
  });
});

describe("applying a snapshot", () => {
  it("undoing a deletion brings the subtree back at its places, in memory and stored, without its links", async () => {
    const stores = await started();
    await stores.skia.createLink("a1", "b", "s1");
    stores.atoms.deleteAtomWithDescendants("a");
    await undo(stores);
    expect(stores.atoms.atoms.map((a) => a.id).sort()).toEqual(["a", "a1", "b", "root"]);
    expect(positionOf(stores, "a1")).toEqual([100, 302]);
    const stored = await stores.db.loadAtoms("s1");
    expect(stored.find((a) => a.id === "a1")).toMatchObject({ parent_id: "a", x: 100, y: 302 });
    expect(stores.skia.links).toEqual([]);
    expect(await stores.db.loadSkiaLinks("s1")).toEqual([]);
  });

  it("undoing a chat turn removes its atoms; redo brings them back with the same ids", async () => {
    const stores = await started();
    // A chat turn into a new session: create, add, store, then one step.
    const session = stores.sessions.createSession("Question", { origin: "internal" });
    await stores.db.saveSession(session);
    const answer = [
      makeAtom("ans", { session_id: session.id }),
      makeAtom("sec", { session_id: session.id, parent_id: "ans", depth: 1 }),
    ];
    stores.atoms.addAtoms(answer);
    await stores.db.saveAtoms(answer);
    stores.history.push(stores.atoms.atoms, stores.atoms.positions);
    await undo(stores);
    expect(stores.atoms.atoms.some((a) => a.session_id === session.id)).toBe(false);
    expect(await storedIds(stores, session.id)).toEqual([]);
    await redo(stores);
    expect(await storedIds(stores, session.id)).toEqual(["ans", "sec"]);
    expect(positionOf(stores, "sec")).toEqual([answer[1].x, answer[1].y]);
  });

  it("clears the selection, head mode, collapse and cluster marks", async () => {
    const stores = await started();
    stores.atoms.setHead("a");
    stores.atoms.setExpanded("b");
    stores.atoms.toggleCollapse("a");
    stores.atoms.toggleCluster("root");
    await undo(stores);
    const marks = stores.atoms;
    expect([marks.activeAtomId, marks.expandedAtomId, marks.headAtomId]).toEqual([
      null,
      null,
      null,
    ]);
    expect([marks.collapsedAtomIds.size, marks.clusterAtomIds.size]).toEqual([0, 0]);
  });

  it("removes an inserted atom whose edit was never committed", async () => {
    const stores = await started();
    stores.atoms.setPosition("a", 1, 1);
    stores.atoms.insertAtomChild("b");
    await undo(stores);
    expect(await storedIds(stores)).toEqual(["a", "a1", "b", "root"]);
  });
});

describe("atoms that no recorded step made", () => {
  it("an undo after a session switch deletes nothing of the session loaded", async () => {
    const stores = await started();
    await stores.db.saveSession(makeSession("s2"));
    await stores.db.saveAtoms([
      makeAtom("other", { session_id: "s2", x: 0, y: 0 }),
      makeAtom("other2", { session_id: "s2", parent_id: "other" }),
    ]);
    stores.atoms.setPosition("a", 5, 5);
    await stores.actions.switchSession("s2");
    expect(stores.atoms.atoms.filter((a) => a.session_id === "s2")).toHaveLength(2);
    await undo(stores);
    expect(positionOf(stores, "a")).toEqual([100, 230]);
    expect(stores.atoms.atoms.filter((a) => a.session_id === "s2")).toHaveLength(2);
    expect(await storedIds(stores, "s2")).toEqual(["other", "other2"]);
  });

  it("steps in the switched-to session undo one by one, down to the state as loaded", async () => {
    const stores = await started();
    await stores.db.saveSession(makeSession("s2"));
    await stores.db.saveAtoms([makeAtom("o", { session_id: "s2", x: 0, y: 0 })]);
    await stores.actions.switchSession("s2");
    stores.atoms.setPosition("o", 1, 1);
    stores.atoms.setPosition("o", 2, 2);
    await undo(stores);
    expect(positionOf(stores, "o")).toEqual([1, 1]);
    await undo(stores);
    expect(positionOf(stores, "o")).toEqual([0, 0]);
    expect((await stores.db.loadAtoms("s2"))[0]).toMatchObject({ x: 0, y: 0 });
    // Further back the history speaks for s1 only: s2 stays as loaded.
    await undo(stores);
    expect(positionOf(stores, "o")).toEqual([0, 0]);
    expect(await storedIds(stores, "s2")).toEqual(["o"]);
  });

  it("the first step after any load undoes like any other", async () => {
    const loads: [string, (stores: Stores) => Promise<string>][] = [
      [
        "a switch",
        async (stores) => {
          await stores.db.saveSession(makeSession("s2"));
          await stores.db.saveAtoms([makeAtom("o", { session_id: "s2", x: 300, y: 200 })]);
          await stores.actions.switchSession("s2");
          return "o";
        },
      ],
      [
        "a session file",
        async (stores) => {
          const file = JSON.stringify({
            version: 1,
            session: makeSession("old"),
            atoms: [makeAtom("f", { session_id: "old", x: 300, y: 200 })],
          });
          stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/in.tavro.json");
          stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => file);
          await stores.actions.importSession();
          return stores.atoms.atoms.find((a) => a.session_id === stores.sessions.activeSessionId)!
            .id;
        },
      ],
      [
        "a page",
        async (stores) => {
          const session = stores.sessions.createSession("New session", { origin: "extension" });
          await stores.db.saveSession(session);
          const page = [makeAtom("pg", { session_id: session.id, x: 300, y: 200 })];
          stores.atoms.addLoadedAtoms(page);
          await stores.db.saveAtoms(stores.atoms.withPositions(page));
          return "pg";
        },
      ],
    ];
    for (const [name, load] of loads) {
      const stores = await started();
      stores.atoms.setPosition("a", 5, 5);
      const id = await load(stores);
      const sessionId = stores.atoms.find(id)!.session_id;
      stores.atoms.setPosition(id, 700, 500);
      expect(stores.history.canUndo, name).toBe(true);
      await undo(stores);
      expect(positionOf(stores, id), name).toEqual([300, 200]);
      expect((await stores.db.loadAtoms(sessionId))[0], name).toMatchObject({ x: 300, y: 200 });
      // The step before the load still undoes, and leaves the loaded atoms alone.
      await undo(stores);
      expect(positionOf(stores, "a"), name).toEqual([100, 230]);
      expect(await storedIds(stores, sessionId), name).toEqual([id]);
      expect(stores.history.canRedo, name).toBe(true);
    }
  });

  it("pasted atoms read back with their session are never deleted by an older step", async () => {
    const stores = await started();
    await stores.db.saveSession(makeSession("s2"));
    await stores.db.saveAtoms([makeAtom("o", { session_id: "s2", x: 0, y: 0 })]);
    stores.clipboard.copy("b");
    const pasted = stores.clipboard.buildPasteAtoms(0, "s1", 800, 800);
    stores.atoms.addAtoms(pasted);
    await stores.db.saveAtoms(stores.atoms.withPositions(pasted));
    stores.atoms.pushSnapshot();
    await stores.actions.switchSession("s2");
    stores.atoms.setPosition("o", 1, 1);
    await stores.actions.switchSession("s1");
    stores.atoms.setPosition("a", 9, 9);
    for (let i = 0; i < 4; i++) await undo(stores);
    expect(positionOf(stores, "a")).toEqual([100, 230]);
    expect(await storedIds(stores)).toEqual(
      ["a", "a1", "b", "root", ...pasted.map((p) => p.id)].sort(),
    );
    expect(stores.atoms.atoms.filter((a) => a.session_id === "s1")).toHaveLength(5);
  });

  it("an undo after a session-file import keeps the imported atoms", async () => {
    const stores = await started();
    stores.atoms.setPosition("a", 5, 5);
    const file = JSON.stringify({
      version: 1,
      session: makeSession("old"),
      atoms: [
        makeAtom("i1", { session_id: "old", x: 0, y: 0 }),
        makeAtom("i2", { session_id: "old", parent_id: "i1" }),
      ],
    });
    stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/in.tavro.json");
    stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => file);
    expect(await stores.actions.importSession()).toBe(true);
    const imported = stores.sessions.activeSessionId!;
    stores.atoms.setPosition("b", 9, 9);
    await undo(stores);
    await undo(stores);
    expect(stores.atoms.atoms.filter((a) => a.session_id === imported)).toHaveLength(2);
    expect((await stores.db.loadAtoms(imported)).length).toBe(2);
  });

  it("an undo after a page import into the empty active session keeps its atoms", async () => {
    const stores = await started();
    const session = stores.sessions.createSession("New session", { origin: "internal" });
    await stores.db.saveSession(session);
    stores.atoms.setPosition("a", 5, 5);
    const page = [makeAtom("pg", { session_id: session.id })];
    stores.atoms.addLoadedAtoms(page);
    await stores.db.saveAtoms(stores.atoms.withPositions(page));
    await undo(stores);
    expect(await storedIds(stores, session.id)).toEqual(["pg"]);
  });

  it("an undo does not bring back the atoms of a session deleted since", async () => {
    const stores = await started();
    await stores.db.saveSession(makeSession("s2"));
    await stores.db.saveAtoms([makeAtom("o", { session_id: "s2", x: 0, y: 0 })]);
    stores.sessions.addExistingSession(makeSession("s2"));
    await stores.actions.switchSession("s2");
    stores.atoms.setPosition("o", 3, 3);
    stores.atoms.setPosition("o", 4, 4);
    await stores.actions.removeSession("s2");
    await undo(stores);
    expect(stores.atoms.atoms.some((a) => a.session_id === "s2")).toBe(false);
    expect(await storedIds(stores, "s2")).toEqual([]);
    expect(
      stores.run.sql.calls.filter(
        (c) => c.error && c.cmd.endsWith("execute") && !String(c.args.query).startsWith("ALTER"),
      ),
    ).toEqual([]);
  });
});

describe("sharing between snapshots", () => {
  const plain = (list: readonly object[]) => JSON.parse(JSON.stringify(list));

  it("a snapshot never sees a later edit, whatever the edit", async () => {
    const edits: [string, (stores: Stores) => unknown][] = [
      ["commit", (s) => s.atoms.commitAtomEdit("a", "changed", "body")],
      ["colour", (s) => s.atoms.setAtomColor("a1", "#ff0000")],
      ["relevant", (s) => s.atoms.toggleRelevant("b")],
      ["insert above", (s) => s.atoms.insertAtomAbove("a")],
      ["intercalate", (s) => s.atoms.intercalateAtom("root")],
      ["keep chain", (s) => s.atoms.deleteAtomKeepChain("a")],
      ["delete", (s) => s.atoms.deleteAtomWithDescendants("a")],
      ["move", (s) => s.atoms.setPositionsBatch([{ id: "a1", x: -1, y: -1 }])],
    ];
    for (const [name, edit] of edits) {
      const stores = await started();
      const [snapshot] = stores.history._stack;
      const atomsBefore = plain(snapshot.atoms);
      const positionsBefore = plain([...snapshot.positions.entries()]);
      await edit(stores);
      await stores.settle();
      expect(plain(snapshot.atoms), name).toEqual(atomsBefore);
      expect(plain([...snapshot.positions.entries()]), name).toEqual(positionsBefore);
    }
  });

  it("a step keeps by reference what it did not change", async () => {
    const stores = await started();
    stores.atoms.setPosition("b", 1, 1);
    await stores.atoms.commitAtomEdit("a", "changed", "");
    const [loaded, moved, edited] = stores.history._stack;
    expect(moved.atoms).toBe(loaded.atoms);
    const changed = edited.atoms.filter((a, i) => a !== moved.atoms[i]).map((a) => a.id);
    expect(changed).toEqual(["a"]);
    const differing: string[] = [];
    loaded.positions.diff(moved.positions, (id) => differing.push(id));
    expect(differing).toEqual(["b"]);
  });

  it("an undo writes only the atoms that differ and deletes only those the snapshot lacks", async () => {
    const big = Array.from({ length: 2000 }, (_, i) =>
      makeAtom(`n${i}`, { parent_id: i === 0 ? null : "n0", depth: i === 0 ? 0 : 1, x: i, y: 0 }),
    );
    big.push(makeAtom("leaf", { parent_id: "n1", depth: 2, x: 0, y: 99 }));
    const stores = await started(big);
    const writes = async (step: () => unknown, travel: (s: Stores) => Promise<unknown>) => {
      await step();
      await stores.settle();
      const from = stores.run.sql.executed().length;
      await travel(stores);
      await stores.settle();
      const sent = stores.run.sql.executed().slice(from);
      const ids = (prefix: string, every: number) =>
        sent
          .filter((c) => c.query.startsWith(prefix))
          .flatMap((c) => c.values.filter((_, i) => i % every === 0));
      return {
        written: ids("INSERT OR REPLACE INTO atoms", 13).sort(),
        deleted: ids("DELETE FROM atoms", 1).sort(),
      };
    };
    expect(await writes(() => stores.atoms.setPosition("n7", 5, 5), undo)).toEqual({
      written: ["n7"],
      deleted: [],
    });
    expect(await writes(() => undefined, redo)).toEqual({ written: ["n7"], deleted: [] });
    expect(await writes(() => stores.atoms.deleteAtomWithDescendants("n1"), undo)).toEqual({
      written: ["leaf", "n1"],
      deleted: [],
    });
    expect(await writes(() => undefined, redo)).toEqual({ written: [], deleted: ["leaf", "n1"] });
    expect(await writes(() => stores.atoms.commitAtomEdit("n3", "changed", ""), undo)).toEqual({
      written: ["n3"],
      deleted: [],
    });
  });

  it("the database ends as if every atom of the snapshot had been written", async () => {
    const stores = await started();
    const steps: ((s: Stores) => unknown)[] = [
      (s) => s.atoms.setPosition("a", 7, 7),
      (s) => s.atoms.commitAtomEdit("b", "edited", "text"),
      (s) => s.atoms.insertAtomAbove("a1"),
      (s) => s.atoms.commitAtomEdit(s.atoms.insertingAtomId!, "above", ""),
      (s) => s.atoms.deleteAtomKeepChain("a"),
      (s) => {
        s.atoms.setAtomColor("root", "#00ff00");
        s.atoms.pushSnapshot();
      },
      (s) => s.atoms.deleteAtomWithDescendants("root"),
    ];
    for (const step of steps) await step(stores);
    const dump = async () => {
      await stores.settle();
      return stores.run.sql.raw("SELECT * FROM atoms ORDER BY id");
    };
    const travels = [-1, -1, -1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 1, -1];
    for (const delta of travels) {
      const present = stores.atoms.atoms;
      const snapshot = stores.history.travel(delta)!;
      await stores.atoms.applySnapshot(snapshot);
      const afterDiff = await dump();
      // What an undo used to write: every atom of the snapshot at its position.
      const removed = present
        .filter((a) => !snapshot.atoms.some((b) => b.id === a.id))
        .map((a) => a.id);
      await stores.db.deleteAtoms(removed);
      await stores.db.saveAtoms(
        snapshot.atoms.map((a) => {
          const at = snapshot.positions.get(a.id);
          return at ? { ...a, x: at.x, y: at.y } : a;
        }),
      );
      expect(await dump()).toEqual(afterDiff);
    }
  });

  it("an undo also writes an atom whose last write failed, as writing them all did", async () => {
    const stores = await started();
    stores.run.sql.failWhen((q) => q.startsWith("UPDATE atoms SET x"), "disk I/O error");
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    stores.atoms.setPosition("b", 1, 1);
    await stores.settle();
    stores.run.sql.failWhen(null);
    stores.atoms.setPosition("a", 2, 2);
    await undo(stores);
    await stores.settle();
    expect(errors).toHaveBeenCalledWith("[tavro:db] saveAtomPosition", expect.anything());
    errors.mockRestore();
    const stored = await stores.db.loadAtoms("s1");
    expect(stored.find((a) => a.id === "b")).toMatchObject({ x: 1, y: 1 });
    expect(stored.find((a) => a.id === "a")).toMatchObject({ x: 100, y: 230 });
  });
});
