import { describe, expect, it } from "vitest";
import type { Atom, Position } from "../../services/types";
import { planExpansionLayout } from "./relayout";
import { atom } from "./fixtures/atoms";

const positionsOf = (entries: Record<string, readonly number[]>) =>
  new Map<string, Position>(Object.entries(entries).map(([id, [x, y]]) => [id, { x, y }]));

const asTable = (updates: { id: string; x: number; y: number }[] | null) =>
  updates?.map((u) => `${u.id}@${u.x},${u.y}`);

describe("planExpansionLayout", () => {
  it("spreads a clustered parent's children in a row under it", () => {
    const atoms = [atom("p"), atom("a", "p"), atom("b", "p"), atom("c", "p")];
    const plan = planExpansionLayout({
      atoms,
      positions: positionsOf({ p: [100, 100], a: [0, 0], b: [0, 1], c: [0, 2] }),
      clustered: new Set(["p"]),
      parentId: "p",
      heightOf: () => undefined,
    });
    expect(asTable(plan)).toEqual(["a@-180,230", "b@100,230", "c@380,230"]);
  });

  it("stacks children by their real heights, moving a child's subtree with it", () => {
    // first at 130 (90 high) with a grandchild; second placed at 180 by the layout.
    const atoms = [atom("p"), atom("second", "p"), atom("first", "p"), atom("g", "second")];
    const plan = planExpansionLayout({
      atoms,
      positions: positionsOf({ p: [0, 0], first: [0, 130], second: [0, 180], g: [0, 230] }),
      clustered: new Set(),
      parentId: "p",
      heightOf: (id) => ({ first: 90, second: 60 })[id],
    });
    // second moves 55 down, its child g with it; g counts 40 high, not drawn.
    expect(asTable(plan)).toEqual(["first@0,130", "second@0,235", "g@0,285"]);
  });

  it("pushes the parent's later siblings down with their subtrees, but only when reached", () => {
    const atoms = [
      atom("root"),
      atom("p", "root"),
      atom("n", "p"),
      atom("later", "root"),
      atom("lc", "later"),
      atom("earlier", "root"),
      atom("elsewhere", null, { session_id: "t" }),
    ];
    const base = { root: [0, -130], p: [0, 0], n: [0, 130], earlier: [300, -10], lc: [0, 300] };
    const reached = planExpansionLayout({
      atoms,
      positions: positionsOf({ ...base, later: [0, 150] }),
      clustered: new Set(),
      parentId: "p",
      heightOf: () => 50,
    });
    // cursor = 130 + 50 + 15 = 195; push = 195 - 150 = 45.
    expect(asTable(reached)).toEqual(["n@0,130", "later@0,195", "lc@0,345"]);
    const clear = planExpansionLayout({
      atoms,
      positions: positionsOf({ ...base, later: [0, 400] }),
      clustered: new Set(),
      parentId: "p",
      heightOf: () => 50,
    });
    expect(asTable(clear)).toEqual(["n@0,130"]);
  });

  it("never moves another session's roots when the parent is a root", () => {
    const atoms = [
      atom("p"),
      atom("n", "p"),
      atom("r2"),
      atom("foreign", null, { session_id: "t" }),
    ];
    const plan = planExpansionLayout({
      atoms,
      positions: positionsOf({ p: [0, 0], n: [0, 130], r2: [0, 100], foreign: [0, 50] }),
      clustered: new Set(),
      parentId: "p",
      heightOf: () => undefined,
    });
    // cursor = 130 + 40 + 15 = 185; r2 at 100 is pushed by 85.
    expect(asTable(plan)).toEqual(["n@0,130", "r2@0,185"]);
  });

  it.each([
    ["a deleted parent", [atom("n", "p")], { n: [0, 0] }],
    ["a parent without a position", [atom("p"), atom("n", "p")], { n: [0, 0] }],
    ["only noise children", [atom("p"), atom("n", "p", { noise: true })], { p: [0, 0] }],
  ] as const)("does nothing for %s", (_, atoms, positions) => {
    const plan = planExpansionLayout({
      atoms: [...atoms],
      positions: positionsOf(positions),
      clustered: new Set(),
      parentId: "p",
      heightOf: () => undefined,
    });
    expect(plan).toBeNull();
  });
});
