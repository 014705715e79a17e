import { beforeAll, describe, expect, it, vi } from "vitest";
import {
  freshStores,
  makeAtom,
  positionOf,
  restartStores,
  seedSession,
  type Stores,
} from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

// root (100,100) ─ a (100,230) ─ a1 (100,302)
//                └ b (410,230)
const tree = () => [
  makeAtom("root", { x: 100, y: 100 }),
  makeAtom("a", { parent_id: "root", depth: 1, x: 100, y: 230 }),
  makeAtom("a1", { parent_id: "a", depth: 2, x: 100, y: 302 }),
  makeAtom("b", { parent_id: "root", depth: 1, x: 410, y: 230 }),
];

async function storedTree(stores: Stores) {
  await stores.settle();
  const stored = await stores.db.loadAtoms("s1");
  return Object.fromEntries(
    stored.map((a) => [a.id, { parent: a.parent_id, depth: a.depth, at: [a.x, a.y] }]),
  );
}

describe("addAtoms", () => {
  it("keeps given positions, places the rest and writes their places into the records", async () => {
    const stores = await freshStores();
    const placed = makeAtom("placed", { x: 5, y: 6 });
    const root = makeAtom("r");
    const child = makeAtom("c", { parent_id: "r", depth: 1 });
    stores.atoms.addAtoms([placed, root, child]);
    expect(positionOf(stores, "placed")).toEqual([5, 6]);
    // The placed atom belongs to the session, so the block goes below it.
    expect(positionOf(stores, "c")).toEqual([60, 290]);
    expect([root.x, root.y]).toEqual([60, 160]);
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual(["placed", "r", "c"]);
  });
});

describe("inserts", () => {
  it("inserts above a root: new root in its place, old root and subtree one row and one level down", async () => {
    let stores = await freshStores();
    await seedSession(stores, tree());
    stores.atoms.insertAtomAbove("root");
    const inserted = stores.atoms.insertingAtomId!;
    expect(stores.atoms.expandedAtomId).toBe(inserted);
    const expected = {
      [inserted]: { parent: null, depth: 0, at: [100, 100] },
      root: { parent: inserted, depth: 1, at: [100, 230] },
      a: { parent: "root", depth: 2, at: [100, 360] },
      a1: { parent: "a", depth: 3, at: [100, 432] },
      b: { parent: "root", depth: 2, at: [410, 360] },
    };
    expect(await storedTree(stores)).toEqual(expected);
    stores = await restartStores(stores);
    expect(await storedTree(stores)).toEqual(expected);
  });

  it.each([
    ["under an atom with children at x = 0 and 310", [0, 310], [620, 130]],
    ["under an atom without children", [], [0, 130]],
  ])("inserts a child %s", async (_, childXs, expected) => {
    const stores = await freshStores();
    await seedSession(stores, [
      makeAtom("p", { x: 0, y: 0 }),
      ...childXs.map((x, i) => makeAtom(`c${i}`, { parent_id: "p", depth: 1, x, y: 130 })),
    ]);
    stores.atoms.insertAtomChild("p");
    const id = stores.atoms.insertingAtomId!;
    expect(positionOf(stores, id)).toEqual(expected);
    expect(stores.atoms.find(id)).toMatchObject({
      parent_id: "p",
      depth: 1,
      title: "New atom",
      children_parsed: true,
    });
    expect((await storedTree(stores))[id]).toEqual({ parent: "p", depth: 1, at: expected });
  });

  it("inserts a child at (60, 190) under an atom without a position", async () => {
    const stores = await freshStores();
    stores.atoms.atoms = [...stores.atoms.atoms, makeAtom("p")];
    stores.atoms.insertAtomChild("p");
    expect(positionOf(stores, stores.atoms.insertingAtomId!)).toEqual([60, 190]);
  });

  it("intercalates between an atom and its children, centred over them", async () => {
    const stores = await freshStores();
    await seedSession(stores, [
      makeAtom("p", { x: 0, y: 0 }),
      makeAtom("c1", { parent_id: "p", depth: 1, x: 0, y: 130 }),
      makeAtom("g", { parent_id: "c1", depth: 2, x: 0, y: 202 }),
      makeAtom("c2", { parent_id: "p", depth: 1, x: 620, y: 130 }),
    ]);
    stores.atoms.intercalateAtom("p");
    const n = stores.atoms.insertingAtomId!;
    expect(await storedTree(stores)).toEqual({
      p: { parent: null, depth: 0, at: [0, 0] },
      [n]: { parent: "p", depth: 1, at: [310, 130] },
      c1: { parent: n, depth: 2, at: [0, 260] },
      g: { parent: "c1", depth: 3, at: [0, 332] },
      c2: { parent: n, depth: 2, at: [620, 260] },
    });
  });

  it("does not intercalate under an atom without children, nor insert for unknown ids", async () => {
    const stores = await freshStores();
    await seedSession(stores, [makeAtom("p", { x: 0, y: 0 })]);
    stores.atoms.intercalateAtom("p");
    stores.atoms.insertAtomAbove("nope");
    stores.atoms.insertAtomChild("nope");
    expect(stores.atoms.atoms).toHaveLength(1);
    expect(stores.atoms.insertingAtomId).toBeNull();
  });

  it("inserts a root atom, placed and stored, and answers it", async () => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    const atom = await stores.atoms.insertRootAtom("s1");
    expect(atom).toMatchObject({ parent_id: null, depth: 0, title: "New atom" });
    expect(positionOf(stores, atom.id)).toEqual([60, 456]);
    expect((await storedTree(stores))[atom.id]).toEqual({ parent: null, depth: 0, at: [60, 456] });
    expect(stores.history._stack).toHaveLength(1);
  });
});

describe("deletions", () => {
  it("keeps the chain: children take the atom's parent and depth, and stay so after a restart", async () => {
    let stores = await freshStores();
    await seedSession(stores, tree());
    await stores.skia.createLink("a", "b", "s1");
    stores.atoms.deleteAtomKeepChain("root");
    const expected = {
      a: { parent: null, depth: 0, at: [100, 230] },
      a1: { parent: "a", depth: 1, at: [100, 302] },
      b: { parent: null, depth: 0, at: [410, 230] },
    };
    expect(await storedTree(stores)).toEqual(expected);
    expect(stores.history._stack).toHaveLength(2);
    stores = await restartStores(stores);
    expect(await storedTree(stores)).toEqual(expected);
    expect(await stores.db.loadSkiaLinks("s1")).toHaveLength(1);
  });

  it("keeps the chain below a depth-1 atom with two children", async () => {
    const stores = await freshStores();
    await seedSession(stores, [
      makeAtom("r", { x: 0, y: 0 }),
      makeAtom("m", { parent_id: "r", depth: 1, x: 0, y: 130 }),
      makeAtom("k1", { parent_id: "m", depth: 2 }),
      makeAtom("k2", { parent_id: "m", depth: 2 }),
      makeAtom("g", { parent_id: "k1", depth: 3 }),
    ]);
    stores.atoms.deleteAtomKeepChain("m");
    const stored = await storedTree(stores);
    expect(Object.keys(stored).sort()).toEqual(["g", "k1", "k2", "r"]);
    expect([stored.k1, stored.k2].map((s) => [s.parent, s.depth])).toEqual([
      ["r", 1],
      ["r", 1],
    ]);
    expect([stored.g.parent, stored.g.depth]).toEqual(["k1", 2]);
  });

  it("deletes the subtree with its links, from memory and the database", async () => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    await stores.skia.createLink("a1", "b", "s1");
    await stores.skia.createLink("root", "b", "s1");
    stores.atoms.deleteAtomWithDescendants("a");
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual(["root", "b"]);
    expect(stores.atoms.positions.has("a1")).toBe(false);
    expect(stores.skia.links.map((l) => l.from_id)).toEqual(["root"]);
    expect(Object.keys(await storedTree(stores))).toEqual(["root", "b"]);
    expect((await stores.db.loadSkiaLinks("s1")).map((l) => l.from_id)).toEqual(["root"]);
  });

  it.each([
    ["head", (s: Stores) => s.atoms.setHead("a"), "a"],
    ["active", (s: Stores) => s.atoms.setActive("a1"), "a"],
    ["expanded", (s: Stores) => s.atoms.setExpanded("a1"), "a1"],
  ])("deleting the %s atom clears that mark", async (_, mark, deleted) => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    mark(stores);
    stores.atoms.toggleCollapse("a1");
    stores.atoms.deleteAtomWithDescendants(deleted);
    expect([
      stores.atoms.headAtomId,
      stores.atoms.activeAtomId,
      stores.atoms.expandedAtomId,
    ]).toEqual([null, null, null]);
    expect(stores.atoms.collapsedAtomIds.has("a1")).toBe(false);
  });
});

describe("edits", () => {
  it("a committed edit of a dragged atom keeps the dragged position after a restart", async () => {
    let stores = await freshStores();
    await seedSession(stores, tree());
    stores.atoms.setPosition("a", 700, 800);
    await stores.atoms.commitAtomEdit("a", "Edited", "New body");
    stores = await restartStores(stores);
    const [a] = (await stores.db.loadAtoms("s1")).filter((x) => x.id === "a");
    expect(a).toMatchObject({ title: "Edited", body: "New body", x: 700, y: 800 });
  });

  it("a failed commit reaches the caller and records no step", async () => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    stores.run.sql.failWhen((q) => q.startsWith("INSERT OR REPLACE INTO atoms"), "disk full");
    await expect(stores.atoms.commitAtomEdit("a", "T", "B")).rejects.toBe("disk full");
    expect(stores.atoms.find("a")?.title).toBe("T");
    expect(stores.history._stack).toHaveLength(1);
  });

  it("setPositionsBatch with five entries records exactly one step", async () => {
    const stores = await freshStores();
    const list = ["p", "q", "r", "s", "t"].map((id) => makeAtom(id, { x: 0, y: 0 }));
    await seedSession(stores, list);
    stores.atoms.setPositionsBatch(list.map((a, i) => ({ id: a.id, x: i, y: i * 2 })));
    expect(stores.history._stack).toHaveLength(2);
    expect(positionOf(stores, "t")).toEqual([4, 8]);
    expect((await stores.db.loadAtoms("s1")).map((a) => a.y)).toEqual([0, 2, 4, 6, 8]);
  });

  it("colours and clears a colour without an undo step, and logs a failed write", async () => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    stores.atoms.setAtomColor("a", "#e05555");
    await stores.settle();
    expect((await stores.db.loadAtoms("s1")).find((a) => a.id === "a")?.color).toBe("#e05555");
    stores.atoms.setAtomColor("a", null);
    expect("color" in stores.atoms.find("a")!).toBe(false);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    stores.run.sql.failWhen((q) => q.startsWith("UPDATE atoms SET color"), "locked");
    stores.atoms.setAtomColor("b", "#000000");
    await stores.settle();
    expect(errors).toHaveBeenCalledWith("[tavro:db] saveAtomColor", "locked");
    errors.mockRestore();
    expect(stores.history._stack).toHaveLength(1);
  });

  it("clusters children into a row and back into a column, one step each", async () => {
    const stores = await freshStores();
    await seedSession(stores, [
      makeAtom("p", { x: 100, y: 100 }),
      makeAtom("c1", { parent_id: "p", depth: 1, x: 0, y: 0 }),
      makeAtom("n", { parent_id: "p", depth: 1, x: 0, y: 0, noise: true }),
      makeAtom("c2", { parent_id: "p", depth: 1, x: 0, y: 0 }),
      makeAtom("c3", { parent_id: "p", depth: 1, x: 0, y: 0 }),
      makeAtom("g", { parent_id: "c1", depth: 2, x: 1, y: 1 }),
    ]);
    stores.atoms.toggleCluster("p");
    expect(["c1", "c2", "c3"].map((id) => positionOf(stores, id))).toEqual([
      [-180, 230],
      [100, 230],
      [380, 230],
    ]);
    expect(positionOf(stores, "n")).toEqual([0, 0]);
    expect(positionOf(stores, "g")).toEqual([1, 1]);
    stores.atoms.toggleCluster("p");
    expect(["c1", "c2", "c3"].map((id) => positionOf(stores, id))).toEqual([
      [100, 230],
      [100, 302],
      [100, 374],
    ]);
    expect(stores.history._stack).toHaveLength(3);
    stores.atoms.toggleCluster("c3");
    expect(stores.atoms.clusterAtomIds.has("c3")).toBe(true);
    expect(stores.history._stack).toHaveLength(3);
  });

  it("creates an independent atom with its title cut to 60 characters, stored, one step", async () => {
    const stores = await freshStores();
    await seedSession(stores, tree());
    const atom = await stores.atoms.createIndependentAtom("s1", "q".repeat(75), "answer");
    expect(atom.title).toBe("q".repeat(60));
    expect(atom).toMatchObject({
      body: "answer",
      raw_content: "",
      children_parsed: true,
      parent_id: null,
    });
    expect(stores.history._stack).toHaveLength(2);
    expect((await stores.db.loadAtoms("s1")).some((a) => a.id === atom.id)).toBe(true);

    // The cut keeps whole characters: an emoji across it is left out whole.
    const emoji = await stores.atoms.createIndependentAtom("s1", `${"q".repeat(59)}😀 more`, "");
    expect(emoji.title).toBe("q".repeat(59));
    const stored = (await stores.db.loadAtoms("s1")).find((a) => a.id === emoji.id);
    expect(stored?.title).toBe("q".repeat(59));
  });
});

describe("derived views", () => {
  const deep = () => [
    makeAtom("r"),
    makeAtom("l1", { parent_id: "r", depth: 1 }),
    makeAtom("side", { parent_id: "r", depth: 1 }),
    makeAtom("l2", { parent_id: "l1", depth: 2 }),
    makeAtom("l3", { parent_id: "l2", depth: 3 }),
    makeAtom("k1", { parent_id: "l3", depth: 4 }),
    makeAtom("kn", { parent_id: "l3", depth: 4, noise: true }),
    makeAtom("k2", { parent_id: "l3", depth: 4 }),
    makeAtom("below", { parent_id: "k1", depth: 5 }),
  ];

  it.each([
    [
      "no selection: every non-noise atom",
      null,
      ["r", "l1", "side", "l2", "l3", "k1", "k2", "below"],
      [],
    ],
    [
      "three levels deep: chain, atom, non-noise children",
      "l3",
      ["r", "l1", "l2", "l3", "k1", "k2"],
      ["r", "l1", "l2"],
    ],
    ["a root", "r", ["r", "l1", "side"], []],
    ["an unknown atom", "ghost", [], []],
  ])("%s", async (_, active, visible, crumbs) => {
    const stores = await freshStores();
    stores.atoms.addAtoms(deep());
    stores.atoms.setActive(active);
    expect(stores.atoms.visibleAtoms.map((a) => a.id)).toEqual(visible);
    expect(stores.atoms.breadcrumb.map((a) => a.id)).toEqual(crumbs);
    const shadows = stores.atoms.atoms.map((a) => a.id).filter((id) => !visible.includes(id));
    expect([...stores.atoms.shadowAtomIds]).toEqual(shadows);
  });

  it("head mode makes the head active and closes the popup", async () => {
    const stores = await freshStores();
    stores.atoms.addAtoms(deep());
    stores.atoms.setExpanded("l2");
    stores.atoms.setHead("l2");
    expect([
      stores.atoms.headAtomId,
      stores.atoms.activeAtomId,
      stores.atoms.expandedAtomId,
    ]).toEqual(["l2", "l2", null]);
    stores.atoms.setExpanded("k1");
    stores.atoms.setExpanded("k1");
    expect(stores.atoms.expandedAtomId).toBeNull();
  });
});

describe("a session's atoms", () => {
  it("follow every kind of edit, and an edit elsewhere keeps the same list", async () => {
    const stores = await freshStores();
    const { atoms } = stores;
    await seedSession(stores, tree());
    await seedSession(
      stores,
      [makeAtom("o1", { session_id: "s2" }), makeAtom("o2", { session_id: "s2" })],
      "s2",
    );
    const ids = (session: string) => atoms.atomsOfSession(session).map((a) => a.id);
    const asFiltered = (session: string) =>
      atoms.atoms.filter((a) => a.session_id === session).map((a) => a.id);
    // Batches large enough to be taken in whole: a parsed answer under "n1", then its parts.
    const batch = (prefix: string, parent: string, count: number) =>
      Array.from({ length: count }, (_, i) =>
        makeAtom(`${prefix}${i}`, { parent_id: i === 0 ? parent : `${prefix}0`, depth: 1 }),
      );
    const steps: [string, () => unknown][] = [
      ["add to both", () => atoms.addAtoms([makeAtom("n1"), makeAtom("o3", { session_id: "s2" })])],
      ["add a large batch", () => atoms.addAtoms(batch("m", "n1", 300))],
      ["add another", () => atoms.addAtoms(batch("q", "m5", 400))],
      ["patch in a batch", () => atoms.patchAtom("q7", { title: "in a batch" })],
      ["move in a batch", () => atoms.setPosition("m3", 1, 2)],
      ["patch", () => atoms.patchAtom("root", { title: "changed" })],
      ["insert above", () => atoms.insertAtomAbove("b")],
      ["insert a child", () => atoms.insertAtomChild("a1")],
      ["intercalate", () => atoms.intercalateAtom("root")],
      ["delete keeping the chain", () => atoms.deleteAtomKeepChain("a")],
      ["delete a subtree", () => atoms.deleteAtomWithDescendants("o1")],
      ["undo", () => stores.history.travel(-1) && atoms.applySnapshot(stores.history.travel(0)!)],
      ["clear a session", () => atoms.clearSession("s2")],
    ];
    for (const [name, step] of steps) {
      await step();
      for (const session of ["s1", "s2", "none"])
        expect(ids(session), `${name}, ${session}`).toEqual(asFiltered(session));
      for (const atom of atoms.atoms) {
        expect(atoms.find(atom.id), `${name}, ${atom.id}`).toBe(atom);
        expect(atoms.positions.has(atom.id), `${name}, ${atom.id} placed`).toBe(true);
      }
    }
    expect(atoms.find("q7")?.title).toBe("in a batch");
    expect(positionOf(stores, "m3")).toEqual([1, 2]);
    expect(atoms.find("root")?.title).toBe("changed");
    expect(atoms.atomsOfSession("s2")).toEqual([]);

    atoms.addAtoms([makeAtom("o4", { session_id: "s2" })]);
    const held = atoms.atomsOfSession("s1");
    atoms.addAtoms([makeAtom("o5", { session_id: "s2" })]);
    atoms.patchAtom("o4", { title: "other" });
    atoms.deleteAtomWithDescendants("o5");
    expect(atoms.atomsOfSession("s1")).toBe(held);
    expect(ids("s2")).toEqual(["o4"]);
  });
});

describe("parent cycles", () => {
  it("walks, deletes and copies end on a cycle", async () => {
    const stores = await freshStores();
    stores.atoms.addAtoms([
      makeAtom("x", { parent_id: "y", x: 0, y: 0 }),
      makeAtom("y", { parent_id: "x", x: 0, y: 0 }),
      makeAtom("self", { parent_id: "self", x: 0, y: 0 }),
    ]);
    expect(stores.atoms.getAncestors("x").map((a) => a.id)).toEqual(["y"]);
    stores.atoms.setActive("x");
    expect(stores.atoms.visibleAtoms.map((a) => a.id)).toEqual(["y", "x"]);
    stores.clipboard.copy("self");
    expect(stores.clipboard.entries[0].atoms).toHaveLength(1);
    stores.atoms.insertAtomChild("self");
    stores.atoms.deleteAtomKeepChain("self");
    stores.atoms.deleteAtomWithDescendants("x");
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual([expect.any(String)]);
  });
});

describe("timestamps", () => {
  it("atoms made in one millisecond keep their order after a restart", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: 5000 });
    try {
      let stores = await freshStores();
      await seedSession(stores, [makeAtom("p", { x: 0, y: 0 })]);
      stores.atoms.insertAtomChild("p");
      stores.atoms.insertAtomChild("p");
      stores.atoms.insertAtomChild("p");
      const made = stores.atoms.atoms.slice(1).map((a) => a.id);
      stores = await restartStores(stores);
      const stored = await stores.db.loadAtoms("s1");
      expect(stored.slice(1).map((a) => a.id)).toEqual(made);
      expect(new Set(stored.slice(1).map((a) => a.timestamp)).size).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
