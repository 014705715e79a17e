import { describe, expect, it } from "vitest";
import { cardCentre, linkLines, popoverPlace } from "./skiaGeometry";

describe("popoverPlace", () => {
  it.each([
    ["100 px from the top opens below", { x: 600, y: 100 }, 1280, { left: 480, top: 116 }],
    ["300 px from the top opens above", { x: 600, y: 300 }, 1280, { left: 480, top: 120 }],
    ["exactly 188 px stays above", { x: 600, y: 188 }, 1280, { left: 480, top: 8 }],
    ["near the right edge", { x: 1180, y: 300 }, 1280, { left: 1032, top: 120 }],
    ["near the left edge", { x: 20, y: 300 }, 1280, { left: 8, top: 120 }],
  ])("%s", (_, click, width, place) => expect(popoverPlace(click, width)).toEqual(place));
});

describe("link lines", () => {
  it("draws links between drawn cards only, with their midpoints and note marks", () => {
    const centre = (id: string) => ({ x: id === "a" ? 0 : 100, y: id === "a" ? 0 : 50 });
    const lines = linkLines(
      [
        { id: "l1", from_id: "a", to_id: "b", session_id: "s", note: "why" },
        { id: "l2", from_id: "a", to_id: "hidden", session_id: "s" },
        { id: "l3", from_id: "b", to_id: "a", session_id: "s" },
      ],
      new Set(["a", "b"]),
      centre,
    );
    expect(lines).toEqual([
      { id: "l1", x1: 0, y1: 0, x2: 100, y2: 50, mx: 50, my: 25, noted: true },
      { id: "l3", x1: 100, y1: 50, x2: 0, y2: 0, mx: 50, my: 25, noted: false },
    ]);
  });

  it("cardCentre counts a card that is not drawn as 50 px high", () => {
    expect(cardCentre({ x: 10, y: 20 }, undefined, 800, 800)).toEqual({ x: 940, y: 845 });
    expect(cardCentre(undefined, 120, 800, 800)).toEqual({ x: 930, y: 860 });
  });
});
