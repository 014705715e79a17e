import { beforeAll, describe, expect, it } from "vitest";
import { freshStores, makeAtom } from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

// c (100,100) ─ k (100,230) ─ g (100,302); c ─ k2 (no position)
const copied = () => [
  makeAtom("c", { x: 100, y: 100, depth: 2, children_parsed: true, color: "#e05555" }),
  makeAtom("k", { parent_id: "c", depth: 3, x: 100, y: 230, noise: true }),
  makeAtom("g", { parent_id: "k", depth: 4, x: 100, y: 302 }),
  makeAtom("k2", { parent_id: "c", depth: 3 }),
];

async function withCopy() {
  const stores = await freshStores();
  stores.atoms.addAtoms([
    ...copied().slice(0, 3),
    makeAtom("k2", { parent_id: "c", depth: 3, x: 0, y: 0 }),
  ]);
  stores.atoms.positions.delete("k2");
  stores.clipboard.copy("c");
  return stores;
}

describe("copy", () => {
  it("copies a leaf as one item at (0, 0), depth 0, without a parent", async () => {
    const stores = await freshStores();
    stores.atoms.addAtoms([makeAtom("leaf", { x: 40, y: 50, depth: 3 })]);
    stores.clipboard.copy("leaf");
    expect(stores.clipboard.entries[0]).toMatchObject({ rootTitle: "leaf" });
    expect(stores.clipboard.entries[0].atoms).toEqual([
      expect.objectContaining({ depth: 0, parentIndex: null, relX: 0, relY: 0 }),
    ]);
    expect(stores.clipboard.hasContent).toBe(true);
  });

  it("walks breadth first with parents by index, noise included, colour left out", async () => {
    const stores = await withCopy();
    const items = stores.clipboard.entries[0].atoms;
    expect(items.map((i) => [i.title, i.depth, i.parentIndex, i.relX, i.relY])).toEqual([
      ["c", 0, null, 0, 0],
      ["k", 1, 0, 0, 130],
      ["k2", 1, 0, -100, -100],
      ["g", 2, 1, 0, 202],
    ]);
    expect(items[1].noise).toBe(true);
    expect(items.some((i) => "color" in i)).toBe(false);
  });

  it("does nothing for an atom that is not held", async () => {
    const stores = await freshStores();
    stores.clipboard.copy("ghost");
    expect(stores.clipboard.entries).toEqual([]);
  });
});

describe("paste", () => {
  it("under an atom without children: one row down, depths below the parent", async () => {
    const stores = await withCopy();
    stores.atoms.addAtoms([makeAtom("target", { session_id: "s2", x: 500, y: 0, depth: 1 })]);
    const pasted = stores.clipboard.pasteAsChild(0, "target", "s2");
    expect(pasted.map((a) => [a.title, a.x, a.y, a.depth])).toEqual([
      ["c", 500, 130, 2],
      ["k", 500, 260, 3],
      ["k2", 400, 30, 3],
      ["g", 500, 332, 4],
    ]);
    expect(pasted[0].parent_id).toBe("target");
    expect(pasted[1].parent_id).toBe(pasted[0].id);
    expect(pasted[3].parent_id).toBe(pasted[1].id);
    expect(pasted.every((a) => a.session_id === "s2")).toBe(true);
    expect(pasted[0].children_parsed).toBe(true);
  });

  it("under an atom with children: right of the rightmost child", async () => {
    const stores = await withCopy();
    stores.atoms.addAtoms([
      makeAtom("t", { x: 0, y: 0 }),
      makeAtom("t1", { parent_id: "t", x: 300, y: 130 }),
      makeAtom("t2", { parent_id: "t", x: -50, y: 130 }),
    ]);
    const [first] = stores.clipboard.pasteAsChild(0, "t", "s1");
    expect([first.x, first.y]).toEqual([610, 130]);
  });

  it("as a free tree: a root at the point, other atoms relative to it", async () => {
    const stores = await withCopy();
    const pasted = stores.clipboard.buildPasteAtoms(0, "s9", 10, 20);
    expect(pasted.map((a) => [a.parent_id === null, a.x, a.y, a.depth])).toEqual([
      [true, 10, 20, 0],
      [false, 10, 150, 1],
      [false, -90, -80, 1],
      [false, 10, 222, 2],
    ]);
    const times = pasted.map((a) => a.timestamp);
    expect(times).toEqual([...times].sort((a, b) => a - b));
    expect(new Set(times).size).toBe(4);
  });

  it("twice gives two independent trees", async () => {
    const stores = await withCopy();
    const one = stores.clipboard.buildPasteAtoms(0, "s1", 0, 0);
    const two = stores.clipboard.buildPasteAtoms(0, "s1", 0, 0);
    const ids = new Set([...one, ...two].map((a) => a.id));
    expect(ids.size).toBe(8);
    expect(two[1].parent_id).toBe(two[0].id);
  });

  it.each([
    ["no entry at the index", 3, "c"],
    ["a parent that is not held", 0, "ghost"],
  ])("answers nothing for %s", async (_, index, parent) => {
    const stores = await withCopy();
    expect(stores.clipboard.pasteAsChild(index, parent, "s1")).toEqual([]);
    expect(stores.clipboard.buildPasteAtoms(5, "s1", 0, 0)).toEqual([]);
  });
});

describe("entries and the pending drop", () => {
  it.each([
    ["removing an entry before the pending one", 2, 0, 1],
    ["removing the pending entry", 1, 1, null],
    ["removing an entry after the pending one", 0, 2, 0],
  ])("%s", async (_, pending, removed, after) => {
    const stores = await freshStores();
    stores.atoms.addAtoms(["p", "q", "r"].map((id) => makeAtom(id, { x: 0, y: 0 })));
    for (const id of ["p", "q", "r"]) stores.clipboard.copy(id);
    stores.clipboard.startDrop(pending);
    stores.clipboard.remove(removed);
    expect(stores.clipboard.pendingDropIndex).toBe(after);
    expect(stores.clipboard.entries).toHaveLength(2);
    stores.clipboard.cancelDrop();
    expect(stores.clipboard.pendingDropIndex).toBeNull();
  });
});
