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
    const session = stores.actions.startNewSession("Question", { origin: "internal" });
    await stores.db.saveSession(session);
    const answer = [
      makeAtom("ans", { session_id: session.id }),
      makeAtom("sec", { session_id: session.id, parent_id: "ans", depth: 1 }),
    ];
    await stores.atoms.addAtomsAsStep(session.id, answer);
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

describe("the session shown", () => {
  const file = (atoms: object[]) =>
    JSON.stringify({ version: 1, session: makeSession("old"), atoms });

  async function withSecond(
    stores: Stores,
    list = [makeAtom("o", { session_id: "s2", x: 0, y: 0 })],
  ) {
    await stores.db.saveSession(makeSession("s2"));
    await stores.db.saveAtoms(list);
    stores.sessions.addExistingSession(makeSession("s2"));
    stores.sessions.setActive("s1");
  }

  it("an undo in another session changes nothing of the one left, in memory or stored", async () => {
    const edits: [string, (s: Stores) => Promise<unknown>][] = [
      ["an edit", (s) => s.atoms.commitAtomEdit("a", "edited", "")],
      ["an independent atom", (s) => s.atoms.createIndependentAtom("s1", "Kept", "")],
      ["a deletion", async (s) => s.atoms.deleteAtomWithDescendants("b")],
    ];
    const opens: [string, (s: Stores) => Promise<unknown>][] = [
      ["a new session", async (s) => s.actions.startNewSession("New session")],
      ["a switch", (s) => s.actions.switchSession("s2")],
    ];
    for (const [edit, make] of edits)
      for (const [open, go] of opens) {
        const name = `${edit}, then ${open}`;
        const stores = await started();
        await withSecond(stores);
        await make(stores);
        await stores.settle();
        const before = await stores.db.loadAtoms("s1");
        const memory = stores.atoms.atoms.filter((a) => a.session_id === "s1");
        await go(stores);
        expect(stores.history.canUndo, name).toBe(false);
        await undo(stores);
        await redo(stores);
        expect(
          stores.atoms.atoms.filter((a) => a.session_id === "s1"),
          name,
        ).toEqual(memory);
        await stores.settle();
        expect(await stores.db.loadAtoms("s1"), name).toEqual(before);
      }
  });

  it("the first step after any load undoes to the state as loaded, and no further", async () => {
    const loads: [string, (stores: Stores) => Promise<string>][] = [
      [
        "a switch",
        async (stores) => {
          await withSecond(stores, [makeAtom("o", { session_id: "s2", x: 300, y: 200 })]);
          await stores.actions.switchSession("s2");
          return "o";
        },
      ],
      [
        "a session file",
        async (stores) => {
          const text = file([makeAtom("f", { session_id: "old", x: 300, y: 200 })]);
          stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/in.tavro.json");
          stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => text);
          await stores.actions.importSession();
          return stores.atoms.atoms.find((a) => a.session_id === stores.sessions.activeSessionId)!
            .id;
        },
      ],
      [
        "the session opened again with nothing stored, then a pasted atom",
        async (stores) => {
          const { id } = stores.actions.startNewSession("New session", { origin: "internal" });
          await stores.db.saveSession(stores.sessions.activeSession!);
          await stores.actions.switchSession(id);
          stores.clipboard.copy("b");
          const pasted = stores.clipboard.buildPasteAtoms(0, id, 300, 200);
          await stores.atoms.addAtomsAsStep(id, pasted);
          return pasted[0].id;
        },
      ],
      [
        "the active session deleted, the next one empty, then a pasted atom",
        async (stores) => {
          await withSecond(stores, []);
          await stores.actions.removeSession("s1");
          stores.clipboard.copy("b");
          const pasted = stores.clipboard.buildPasteAtoms(0, "s2", 300, 200);
          await stores.atoms.addAtomsAsStep("s2", pasted);
          return pasted[0].id;
        },
      ],
    ];
    for (const [name, load] of loads) {
      const stores = await started();
      stores.clipboard.copy("b");
      stores.atoms.setPosition("a", 5, 5);
      const id = await load(stores);
      const sessionId = stores.atoms.find(id)!.session_id;
      const stored = await storedIds(stores, sessionId);
      const at = positionOf(stores, id);
      stores.atoms.setPosition(id, 700, 500);
      await undo(stores);
      expect(positionOf(stores, id), name).toEqual(at);
      // Further back lies only what a recorded step of this session made.
      while (stores.history.canUndo) await undo(stores);
      await undo(stores);
      const left = stores.atoms.atoms.filter((a) => a.session_id === sessionId).map((a) => a.id);
      expect(await storedIds(stores, sessionId), name).toEqual(left.sort());
      // The move made in s1 before the load stays (s1 itself is gone after its deletion).
      expect(positionOf(stores, "a"), name).toEqual(name.includes("deleted") ? undefined : [5, 5]);
      if (name.startsWith("a switch") || name.startsWith("a session file"))
        expect(left, name).toEqual(stored);
      else expect(left, name).toEqual([]);
    }
  });

  it("a step of a session no longer shown is made and stored, but not recorded", async () => {
    const stores = await started();
    await withSecond(stores);
    await stores.actions.switchSession("s2");
    // As an expansion started in s1 that ends after the switch.
    await stores.atoms.commitAtomEdit("a", "late", "");
    expect(stores.history.canUndo).toBe(false);
    expect(stores.history._stack).toHaveLength(1);
    await stores.settle();
    expect((await stores.db.loadAtoms("s1")).find((a) => a.id === "a")?.title).toBe("late");
  });

  it("an undo does not bring back the atoms of a session deleted since", async () => {
    const stores = await started();
    await withSecond(stores);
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

describe("one step per action", () => {
  it("a card moved while a paste is being stored is a step of its own, after the paste", async () => {
    const stores = await freshStores({
      latency: (call) => (String(call.args.query ?? "").startsWith("INSERT") ? 50 : 0),
    });
    await seedSession(stores, tree());
    stores.clipboard.copy("b");
    const pasted = stores.clipboard.buildPasteAtoms(0, "s1", 800, 800);
    const pasting = stores.atoms.addAtomsAsStep("s1", pasted);
    stores.atoms.setPosition("a", 1, 1);
    await pasting;
    await undo(stores);
    expect(positionOf(stores, "a")).toEqual([100, 230]);
    expect(stores.atoms.find(pasted[0].id)).toBeDefined();
    await undo(stores);
    expect(stores.atoms.find(pasted[0].id)).toBeUndefined();
    expect(await storedIds(stores)).toEqual(["a", "a1", "b", "root"]);
  });

  it("a step whose save fails leaves the history as if it had not been recorded", async () => {
    const failing: [string, (s: Stores) => Promise<unknown>][] = [
      ["a move", async (s) => s.atoms.setPosition("b", 1, 1)],
      ["an edit", (s) => s.atoms.commitAtomEdit("b", "lost", "").catch(() => {})],
      [
        "a paste",
        (s) => {
          s.clipboard.copy("a1");
          return s.atoms.addAtomsAsStep("s1", s.clipboard.buildPasteAtoms(0, "s1", 0, 0));
        },
      ],
    ];
    for (const [name, step] of failing) {
      const stores = await started();
      stores.atoms.setPosition("a", 2, 2);
      await stores.settle();
      stores.run.sql.failWhen((q) => !q.startsWith("SELECT"), "disk I/O error");
      const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
      await step(stores).catch(() => {});
      await stores.settle();
      stores.run.sql.failWhen(null);
      errors.mockRestore();
      expect(stores.history._stack, name).toHaveLength(2);
      // The next step holds what stayed in memory; undoing it returns to before both.
      stores.atoms.setPosition("root", 9, 9);
      await undo(stores);
      await undo(stores);
      expect(stores.history.canUndo, name).toBe(false);
      expect(await stores.db.loadAtoms("s1"), name).toEqual(
        stores.atoms.withPositions(stores.atoms.atoms).sort((x, y) => x.timestamp - y.timestamp),
      );
    }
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
      (s) => s.atoms.paintAtoms([{ id: "root", color: "#00ff00" }]),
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
    stores.run.sql.failWhen((q) => q.startsWith("UPDATE atoms SET color"), "disk I/O error");
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    // A colour outside any step: memory has it, the database does not.
    stores.atoms.setAtomColor("b", "#123456");
    await stores.settle();
    stores.run.sql.failWhen(null);
    stores.atoms.setPosition("a", 2, 2);
    stores.atoms.setPosition("a", 3, 3);
    await undo(stores);
    await stores.settle();
    expect(errors).toHaveBeenCalledWith("[tavro:db] saveAtomColor", expect.anything());
    errors.mockRestore();
    const stored = await stores.db.loadAtoms("s1");
    expect(stored.find((a) => a.id === "b")).toMatchObject({ color: "#123456" });
    expect(stored.find((a) => a.id === "a")).toMatchObject({ x: 2, y: 2 });
  });
});
