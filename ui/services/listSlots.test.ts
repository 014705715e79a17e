import { describe, expect, it } from "vitest";
import { makeAtom } from "../tests/fakes/stores";
import { lendSlots, parentSlotsOf, slotsOf } from "./listSlots";

describe("the places of a list's ids", () => {
  it("are kept per list, an id listed twice at its last place", () => {
    const a = makeAtom("a");
    const list = [a, makeAtom("b"), a];
    expect(Object.fromEntries(slotsOf(list))).toEqual({ a: 2, b: 1 });
    expect(slotsOf(list)).toBe(slotsOf(list));
    expect(slotsOf([...list])).not.toBe(slotsOf(list));
  });

  const [a, b, c] = ["a", "b", "c"].map((id) => makeAtom(id));
  it.each([
    ["the same atoms in the same order", [a, b, c], true],
    ["the same atoms in another order", [a, c, b], false],
    ["fewer atoms", [a, b], false],
    ["equal copies of the atoms", [a, b, c].map((x) => ({ ...x })), false],
  ])("are lent to a list of %s: %s", (_, to, lent) => {
    const from = [a, b, c];
    const slots = slotsOf(from);
    lendSlots(from, to);
    expect(slotsOf(to) === slots).toBe(lent);
    expect(Object.fromEntries(slotsOf(to))).toEqual(
      Object.fromEntries(to.map((x, i) => [x.id, i])),
    );
  });

  it("give each atom's parent by its place, -1 for one not in the list, lent with the ids", () => {
    const root = makeAtom("r");
    const child = { ...makeAtom("c"), parent_id: "r" };
    const orphan = { ...makeAtom("o"), parent_id: "gone" };
    const from = [child, root, orphan];
    expect([...parentSlotsOf(from)]).toEqual([1, -1, -1]);
    const to = [...from];
    lendSlots(from, to);
    expect(parentSlotsOf(to)).toBe(parentSlotsOf(from));
  });
});
