import { describe, expect, it } from "vitest";
import type { Atom } from "../../services/types";
import { atom } from "./fixtures/atoms";
import { atomListIndex, listIndexOf } from "./listIndex";

const depthsOf = (list: readonly Atom[]) => {
  const index = atomListIndex(list);
  return Object.fromEntries(list.map((a) => [a.id, index.depthOf(a.id)]));
};

describe("the index of a list of atoms", () => {
  it.each([
    [
      "a chain and a child whose parent is hidden",
      [atom("r"), atom("a", "r"), atom("a1", "a"), atom("a11", "a1"), atom("b1", "b")],
      { r: 0, a: 1, a1: 2, a11: 3, b1: 0 },
      ["r", "b1"],
    ],
    [
      "children listed before their parents",
      [atom("a11", "a1"), atom("a1", "a"), atom("a", "r"), atom("r")],
      { a11: 3, a1: 2, a: 1, r: 0 },
      ["r"],
    ],
    [
      "the stored depth ignored",
      [atom("x", null, { depth: 4 }), atom("y", "x", { depth: 9 })],
      { x: 0, y: 1 },
      ["x"],
    ],
    ["an atom naming itself its parent", [atom("s", "s"), atom("t", "s")], { s: 0, t: 1 }, ["s"]],
    // The walk from x climbs to y, meets x again and stops: y counts as the top.
    [
      "a parent cycle",
      [atom("x", "y"), atom("y", "x"), atom("z", "x")],
      { x: 1, y: 0, z: 2 },
      ["y"],
    ],
  ])("%s: depths and roots", (_, list, depths, roots) => {
    expect(depthsOf(list)).toEqual(depths);
    expect(atomListIndex(list).roots.map((a) => a.id)).toEqual(roots);
  });

  it("finds atoms, parents' places and children by id", () => {
    const list = [atom("r"), atom("a", "r"), atom("b", "gone"), atom("c", "a")];
    const index = atomListIndex(list);
    expect(index.atom("c")).toBe(list[3]);
    expect(index.atom("gone")).toBeUndefined();
    expect([index.has("b"), index.has("gone")]).toEqual([true, false]);
    expect([...index.parentSlots]).toEqual([-1, 0, -1, 1]);
    expect(list.filter((a) => index.hasChildren(a.id)).map((a) => a.id)).toEqual(["r", "a"]);
    expect([index.hasChildren("gone"), index.depthOf("gone")]).toEqual([false, 0]);
  });

  it("is worked out once per list", () => {
    const list = [atom("r"), atom("a", "r")];
    expect(listIndexOf(list)).toBe(listIndexOf(list));
    expect(listIndexOf([...list])).not.toBe(listIndexOf(list));
  });
});
