import { describe, expect, it } from "vitest";
import {
  cardInRect,
  nextWindow,
  pathOf,
  segmentInRect,
  viewRect,
  WINDOW_MARGIN,
  type Rect,
} from "./drawnWindow";

const rect = (left: number, top: number, right: number, bottom: number): Rect => ({
  left,
  top,
  right,
  bottom,
});

describe("the drawn window", () => {
  it("is the view in field pixels, unscaled by the zoom", () => {
    expect(viewRect({ left: 400, top: 200 }, 800, 600, 0.5)).toEqual(rect(800, 400, 2400, 1600));
  });

  it("keeps the window while the view stays well inside it, and moves it otherwise", () => {
    const view = rect(1000, 1000, 1800, 1600);
    const first = nextWindow(null, view, 1);
    const m = WINDOW_MARGIN;
    expect(first).toEqual(rect(1000 - m, 1000 - m, 1800 + m, 1600 + m));
    const shift = (by: number) => rect(1000 + by, 1000, 1800 + by, 1600);
    expect(nextWindow(first, shift(m / 2), 1)).toBe(first);
    const moved = nextWindow(first, shift(m / 2 + 1), 1);
    expect(moved).toEqual(rect(1000 + m / 2 + 1 - m, 1000 - m, 1800 + m / 2 + 1 + m, 1600 + m));
  });

  it("grows its margin as the zoom shrinks, and shrinks a window left far too large", () => {
    const view = rect(0, 0, 800, 600);
    expect(nextWindow(null, view, 0.5)).toEqual(
      rect(
        -2 * WINDOW_MARGIN,
        -2 * WINDOW_MARGIN,
        800 + 2 * WINDOW_MARGIN,
        600 + 2 * WINDOW_MARGIN,
      ),
    );
    // Zoomed in from a wide view: the small view still lies inside, but the window is redrawn.
    const wide = rect(-5000, -5000, 5000, 5000);
    expect(nextWindow(wide, rect(0, 0, 400, 300), 2)).toEqual(
      rect(
        -WINDOW_MARGIN / 2,
        -WINDOW_MARGIN / 2,
        400 + WINDOW_MARGIN / 2,
        300 + WINDOW_MARGIN / 2,
      ),
    );
  });

  it.each([
    ["inside", 100, 100, true],
    ["touching the left edge from outside", -260, 100, false],
    ["reaching in by a pixel from the left", -259, 100, true],
    ["reaching in from above by its 50 px", 100, -49, true],
    ["just above", 100, -50, false],
    ["beyond the right edge", 1000, 100, false],
  ])("counts a card %s", (_, left, top, inside) => {
    expect(cardInRect(left, top, rect(0, 0, 1000, 1000))).toBe(inside);
  });

  it("keeps a line that crosses the window with both ends outside it", () => {
    const window = rect(0, 0, 100, 100);
    expect(segmentInRect({ id: "a", x1: -50, y1: 50, x2: 150, y2: 50 }, window)).toBe(true);
    expect(segmentInRect({ id: "b", x1: -50, y1: 150, x2: 150, y2: 150 }, window)).toBe(false);
  });

  it("writes many lines as one path", () => {
    expect(
      pathOf([
        { x1: 0, y1: 1, x2: 2, y2: 3 },
        { x1: 4.5, y1: -5, x2: 6, y2: 7 },
      ]),
    ).toBe("M0 1L2 3M4.5 -5L6 7");
    expect(pathOf([])).toBe("");
  });
});
