import { describe, expect, it } from "vitest";
import { makeAtom } from "../../tests/fakes/stores";
import { baseComponents, fadePlan } from "./colors";

describe("baseComponents", () => {
  it.each([
    { color: "#c8861a", base: [200, 134, 26] },
    { color: "#C8861A", base: [200, 134, 26] },
    { color: "rgba(200,134,26,0.72)", base: [200, 134, 26] },
    { color: "rgb(1, 2, 3)", base: [1, 2, 3] },
    { color: "#abc", base: null },
    { color: "red", base: null },
    { color: null, base: null },
  ])("$color", ({ color, base }) => {
    expect(baseComponents(color)).toEqual(base);
  });
});

describe("fadePlan", () => {
  // a ─ b ─ c ─ d ─ e ─ f ─ g ─ h   (eight generations below "a", with a sibling "b2")
  const chain = ["a", "b", "c", "d", "e", "f", "g", "h"].map((id, i, ids) =>
    makeAtom(id, { parent_id: i === 0 ? null : ids[i - 1], depth: i }),
  );
  const tree = [...chain, makeAtom("b2", { parent_id: "a", depth: 1, noise: true })];

  it("fades the colour by generation, down to 0.12, depth first in store order", () => {
    const list = tree.map((a) => (a.id === "a" ? { ...a, color: "#c8861a" } : a));
    expect(fadePlan(list, "a")).toEqual([
      { id: "b", color: "rgba(200,134,26,0.72)" },
      { id: "c", color: "rgba(200,134,26,0.52)" },
      { id: "d", color: "rgba(200,134,26,0.37)" },
      { id: "e", color: "rgba(200,134,26,0.27)" },
      { id: "f", color: "rgba(200,134,26,0.19)" },
      { id: "g", color: "rgba(200,134,26,0.14)" },
      { id: "h", color: "rgba(200,134,26,0.12)" },
      { id: "b2", color: "rgba(200,134,26,0.72)" },
    ]);
  });

  it("starts again from full strength below an atom whose colour is already faded", () => {
    const list = tree.map((a) => (a.id === "b" ? { ...a, color: "rgba(200,134,26,0.72)" } : a));
    expect(fadePlan(list, "b")[0]).toEqual({ id: "c", color: "rgba(200,134,26,0.72)" });
  });

  it("clears every descendant of an atom without a colour", () => {
    const plan = fadePlan(tree, "f");
    expect(plan).toEqual([
      { id: "g", color: null },
      { id: "h", color: null },
    ]);
  });

  it("ends on a parent cycle", () => {
    const loop = [makeAtom("x", { parent_id: "y" }), makeAtom("y", { parent_id: "x" })];
    expect(fadePlan(loop, "x")).toEqual([{ id: "y", color: null }]);
  });
});
