import { describe, expect, it } from "vitest";
import type { Atom, Position } from "../../services/types";
import { dragPosition, grabOffset, groupDrop, groupOf, type ViewFrame } from "./dragging";
import { atom } from "./fixtures/atoms";

describe("grab and drag position", () => {
  it.each([
    [1, { left: 0, top: 0 }],
    [0.5, { left: 120, top: 40 }],
    [1.6, { left: 900, top: 700 }],
  ])(
    "a move by (dx, dy) window pixels moves the card by (dx, dy) / zoom at zoom %d",
    (zoom, scroll) => {
      const view: ViewFrame = {
        container: { left: 30, top: 70 },
        scroll,
        zoom,
        padX: 800,
        padY: 900,
      };
      const at: Position = { x: 40, y: -20 };
      const press = { x: 500, y: 400 };
      const grab = grabOffset(press, at, view);
      const still = dragPosition(press, grab, view);
      expect(still.x).toBeCloseTo(40, 9);
      expect(still.y).toBeCloseTo(-20, 9);
      const moved = dragPosition({ x: press.x + 16, y: press.y - 8 }, grab, view);
      expect(moved.x).toBeCloseTo(40 + 16 / zoom, 9);
      expect(moved.y).toBeCloseTo(-20 - 8 / zoom, 9);
    },
  );
});

describe("group drag", () => {
  // p ─ c1 ─ g1
  //   └ c2        (listed before its parent's sibling q)
  const list = [atom("p"), atom("c2", "p"), atom("q"), atom("c1", "p"), atom("g1", "c2")];
  const positions = new Map<string, Position>([
    ["p", { x: 100, y: 100 }],
    ["c2", { x: 100, y: 230 }],
    ["g1", { x: 150, y: 300 }],
  ]);

  it("takes the descendants depth first in store order with offsets from the pressed atom", () => {
    const group = groupOf(list, "p", positions);
    expect(group.members).toEqual(["c2", "g1", "c1"]);
    expect(Object.fromEntries(group.offsets)).toEqual({
      c2: { x: 0, y: 130 },
      g1: { x: 50, y: 200 },
      c1: { x: -100, y: -100 },
    });
    expect(groupDrop("p", { x: 0, y: 0.5 }, group)).toEqual([
      { id: "p", x: 0, y: 0.5 },
      { id: "c2", x: 0, y: 130.5 },
      { id: "g1", x: 50, y: 200.5 },
      { id: "c1", x: -100, y: -99.5 },
    ]);
  });

  it("has no members for a leaf", () => {
    expect(groupOf(list, "q", positions).members).toEqual([]);
  });
});
