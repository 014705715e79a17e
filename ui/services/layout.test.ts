import { describe, expect, it } from "vitest";
import { clusterColumn, clusterRow, layoutNewAtoms } from "./layout";
import type { Atom, Position } from "./types";

function atom(id: string, parent: string | null = null, session = "s"): Atom {
  return {
    id,
    title: id,
    body: "",
    parent_id: parent,
    session_id: session,
    timestamp: 0,
    noise: false,
    depth: 0,
    raw_content: "",
    children_parsed: false,
  };
}

type Case = {
  name: string;
  added: Atom[];
  others?: Atom[];
  positions?: Record<string, Position>;
  expected: Record<string, [number, number]>;
};

const cases: Case[] = [
  {
    name: "a root and three sections in an empty session",
    added: [atom("r"), atom("a", "r"), atom("b", "r"), atom("c", "r")],
    expected: { r: [370, 60], a: [60, 190], b: [370, 190], c: [680, 190] },
  },
  {
    name: "a second answer below the lowest card, after the block gap",
    added: [atom("r2"), atom("s2", "r2")],
    others: [atom("old"), atom("low")],
    positions: { old: { x: 60, y: 60 }, low: { x: 370, y: 190 } },
    expected: { r2: [60, 344], s2: [60, 474] },
  },
  {
    name: "a section with two sub-items stacks them in its column",
    added: [atom("r"), atom("a", "r"), atom("a1", "a"), atom("a2", "a"), atom("b", "r")],
    expected: { r: [215, 60], a: [60, 190], a1: [60, 320], a2: [60, 392], b: [370, 190] },
  },
  {
    name: "two roots without children",
    added: [atom("p"), atom("q")],
    expected: { p: [60, 60], q: [370, 60] },
  },
  {
    name: "a top with children leaves an empty column before the next top",
    added: [atom("r"), atom("a", "r"), atom("lone")],
    expected: { r: [60, 60], a: [60, 190], lone: [680, 60] },
  },
  {
    name: "children of an expanded atom form one column under it",
    added: [atom("c1", "P"), atom("g", "c1"), atom("c2", "P"), atom("c3", "P")],
    others: [atom("P")],
    positions: { P: { x: 400, y: 100 } },
    expected: { c1: [400, 230], g: [400, 280], c2: [400, 352], c3: [400, 402] },
  },
  {
    name: "children of an atom without a position fall back to a block",
    added: [atom("c1", "P"), atom("c2", "P")],
    others: [atom("P")],
    expected: { c1: [60, 84], c2: [370, 84] },
  },
  {
    name: "tops under different parents form a block",
    added: [atom("c1", "P"), atom("c2", "Q")],
    others: [atom("P"), atom("Q")],
    positions: { P: { x: 400, y: 100 }, Q: { x: 0, y: 500 } },
    expected: { c1: [60, 654], c2: [370, 654] },
  },
  {
    name: "a child listed before its parent",
    added: [atom("a", "r"), atom("c", "r"), atom("r"), atom("b", "r")],
    expected: { r: [370, 60], a: [60, 190], c: [370, 190], b: [680, 190] },
  },
  {
    name: "atoms of other sessions do not push the block down",
    added: [atom("r")],
    others: [atom("far", null, "other")],
    positions: { far: { x: 0, y: 900 } },
    expected: { r: [60, 60] },
  },
  {
    name: "an unplaced atom of the session still adds the gap",
    added: [atom("r")],
    others: [atom("unplaced")],
    expected: { r: [60, 84] },
  },
  {
    name: "atoms in a parent cycle get a row of their own",
    added: [atom("r"), atom("x", "y"), atom("y", "x")],
    expected: { r: [60, 60], x: [60, 190], y: [370, 190] },
  },
];

describe("layoutNewAtoms", () => {
  it.each(cases)("$name", ({ added, others = [], positions = {}, expected }) => {
    const planned = layoutNewAtoms(added, others, new Map(Object.entries(positions)));
    expect(Object.fromEntries([...planned].map(([id, p]) => [id, [p.x, p.y]]))).toEqual(expected);
  });

  it("plans nothing for an empty list", () => {
    expect(layoutNewAtoms([], [], new Map()).size).toBe(0);
  });
});

describe("cluster placement", () => {
  it.each([
    [
      "row of three",
      clusterRow({ x: 100, y: 100 }, 3),
      [
        [-180, 230],
        [100, 230],
        [380, 230],
      ],
    ],
    [
      "row of two",
      clusterRow({ x: 0, y: 0 }, 2),
      [
        [-140, 130],
        [140, 130],
      ],
    ],
    ["row of one", clusterRow({ x: 5, y: 5 }, 1), [[5, 135]]],
    [
      "column of three",
      clusterColumn({ x: 100, y: 100 }, 3),
      [
        [100, 230],
        [100, 302],
        [100, 374],
      ],
    ],
  ])("%s", (_, got, expected) => {
    expect(got.map((p) => [p.x, p.y])).toEqual(expected);
  });
});
