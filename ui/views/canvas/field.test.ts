import { describe, expect, it } from "vitest";
import type { Atom, Position } from "../../services/types";
import {
  coordsOf,
  cutCrumb,
  displayedAtomsOf,
  frameOfCoords,
  headBarPlace,
  parentLines,
  sessionAtomsOf,
} from "./field";
import { atom } from "./fixtures/atoms";

const at = (entries: Record<string, [number, number]>) =>
  new Map<string, Position>(Object.entries(entries).map(([id, [x, y]]) => [id, { x, y }]));

// r ─ a ─ a1 ─ a11
//   └ b (noise) ─ b1
const tree = [
  atom("r"),
  atom("a", "r"),
  atom("a1", "a"),
  atom("a11", "a1"),
  atom("b", "r", { noise: true }),
  atom("b1", "b"),
  atom("other", null, { session_id: "t" }),
];

describe("sessionAtomsOf", () => {
  it.each([
    [true, ["r", "a", "a1", "a11", "b", "b1"]],
    [false, ["r", "a", "a1", "a11", "b1"]],
  ])("with noise shown %s keeps %j", (includeNoise, ids) => {
    expect(sessionAtomsOf(tree, "s", includeNoise).map((a) => a.id)).toEqual(ids);
  });

  it("holds nothing without an active session", () => {
    expect(sessionAtomsOf(tree, null, true)).toEqual([]);
  });
});

describe("displayedAtomsOf", () => {
  const session = sessionAtomsOf(tree, "s", true);
  it.each([
    ["no marks", null, [], ["r", "a", "a1", "a11", "b", "b1"]],
    ["a collapsed", null, ["a"], ["r", "a", "b", "b1"]],
    ["a and its descendant a1 collapsed", null, ["a", "a1"], ["r", "a", "b", "b1"]],
    ["head a, collapse ignored", "a", ["a1"], ["a", "a1", "a11"]],
    ["head of another session has no effect", "other", [], ["r", "a", "a1", "a11", "b", "b1"]],
  ])("%s", (_, head, collapsed, ids) => {
    expect(displayedAtomsOf(session, head, new Set(collapsed)).map((a) => a.id)).toEqual(ids);
  });
});

describe("the field's frame", () => {
  it.each([
    ["no atoms", [], {}, { padX: 800, padY: 600, width: 2400, height: 1800 }],
    [
      "atoms at 0 or more",
      ["r"],
      { r: [100, 0] },
      { padX: 800, padY: 800, width: 2400, height: 1800 },
    ],
    [
      "an atom at x = -300",
      ["r", "a"],
      { r: [-300, 0], a: [0, 0] },
      { padX: 1100, padY: 800, width: 2400, height: 1800 },
    ],
    [
      "an atom without a position counts as (0, 0)",
      ["r", "a"],
      { r: [500, 500] },
      { padX: 800, padY: 800, width: 2400, height: 2150 },
    ],
    [
      "cards only far left and above the origin",
      ["r", "a"],
      { r: [-1000, -400], a: [-700, -100] },
      { padX: 1800, padY: 1200, width: 2600, height: 2000 },
    ],
    [
      "a far card widens the field",
      ["r"],
      { r: [2000, 1500] },
      { padX: 800, padY: 800, width: 3860, height: 3150 },
    ],
  ] as const)("%s", (_, ids, positions, frame) => {
    const list = ids.map((id) => atom(id));
    const places = at(positions as Record<string, [number, number]>);
    expect(frameOfCoords(coordsOf(list, places))).toEqual(frame);
  });
});

describe("parentLines", () => {
  it("joins drawn parents and children, reading heights and overrides", () => {
    const shown = [atom("r"), atom("a", "r"), atom("b", "gone")];
    const positions = at({ r: [0, 0], a: [10, 130] });
    const lines = parentLines(
      shown,
      (id) => positions.get(id),
      (id) => (id === "r" ? 90 : 50),
      800,
      600,
    );
    expect(lines).toEqual([{ id: "a", x1: 930, y1: 690, x2: 940, y2: 730 }]);
  });
});

describe("head-mode bar", () => {
  it.each([
    ["a".repeat(22), "a".repeat(22)],
    ["a".repeat(23), `${"a".repeat(22)}…`],
    ["short", "short"],
  ])("crumb of %s", (title, shown) => expect(cutCrumb(title)).toBe(shown));

  it.each([
    [
      { x: 10, y: 100 },
      { left: 810, top: 872 },
    ],
    [
      { x: 0, y: -800 },
      { left: 800, top: 6 },
    ],
    [undefined, { left: 860, top: 832 }],
  ])("head at %j puts the bar at %j", (head, place) => {
    expect(headBarPlace(head, 800, 800)).toEqual(place);
  });
});
