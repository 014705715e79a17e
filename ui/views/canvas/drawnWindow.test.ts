import { describe, expect, it } from "vitest";
import {
  cardInRect,
  clipToRect,
  DASH_PERIOD,
  nextWindow,
  pathOf,
  withoutCovered,
  viewRect,
  WINDOW_MARGIN,
  neededRect,
  TALL_CARD,
  zoomWindow,
  type Rect,
} from "./drawnWindow";

const rect = (left: number, top: number, right: number, bottom: number): Rect => ({
  left,
  top,
  right,
  bottom,
});

describe("the drawn window while the view moves in steps", () => {
  // A 1200 x 800 view zoomed about its middle (600, 400 on the screen).
  const about = (zoom: number, midX = 5000, midY = 3000) =>
    rect(midX - 600 / zoom, midY - 400 / zoom, midX + 600 / zoom, midY + 400 / zoom);
  const atFit = zoomWindow(null, about(0.8));

  it("starts from what shows: the view, and above it room for tall cards", () => {
    const view = about(0.8);
    expect(atFit).toEqual({ ...view, top: view.top - TALL_CARD });
    expect(neededRect(view)).toEqual(atFit);
  });

  it.each([
    ["a step in", 0.88],
    ["two steps in", 0.96],
  ])("keeps the window for %s: nothing drawn, nothing dropped", (_, zoom) => {
    expect(zoomWindow(atFit, about(zoom))).toBe(atFit);
  });

  it.each([0.72, 0.4, 0.16])(
    "grows out to zoom %s by what the view uncovers, keeping all it held",
    (zoom) => {
      const view = about(zoom);
      const grown = zoomWindow(atFit, view);
      expect(grown).toEqual({ ...view, top: view.top - TALL_CARD });
      // Narrower than the window a rest there draws.
      const rested = nextWindow(null, view, zoom);
      expect(grown.right - grown.left).toBeLessThan(rested.right - rested.left);
      // And back in, then out again, draws nothing new.
      expect(zoomWindow(grown, about(0.8))).toBe(grown);
      expect(zoomWindow(grown, view)).toBe(grown);
    },
  );

  it("grows only towards a pointer off the middle", () => {
    // Out about the view's top-left corner: the view grows right and down.
    const view = rect(atFit.left, atFit.top + TALL_CARD, atFit.right + 900, atFit.bottom + 700);
    const grown = zoomWindow(atFit, view);
    expect(grown).toEqual({ ...view, top: atFit.top });
  });

  it("starts afresh after a jump far from the window", () => {
    const far = about(0.8, 40000, 30000);
    expect(zoomWindow(atFit, far)).toEqual(neededRect(far));
  });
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
    // Zoomed in from 0.8 to 1.44 about the middle of a 1200 x 800 view: kept, so
    // zooming back out draws nothing new.
    const atFit = nextWindow(null, rect(0, 0, 1500, 1000), 0.8);
    const zoomedIn = rect(750 - 1200 / 2.88, 500 - 800 / 2.88, 750 + 1200 / 2.88, 500 + 800 / 2.88);
    expect(nextWindow(atFit, zoomedIn, 1.44)).toBe(atFit);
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

  it("cuts a line to the window, keeping its dashes where the whole line has them", () => {
    const window = rect(0, 0, 100, 100);
    const across = { id: "a", x1: -50, y1: 50, x2: 150, y2: 50 };
    expect(clipToRect(across, window)).toEqual({ id: "a", x1: 0, y1: 50, x2: 100, y2: 50 });
    // 53 px of it lie left of the window: the cut starts 48 px in, six whole periods.
    const dashed = { id: "b", x1: -53, y1: 10, x2: 47, y2: 10 };
    expect(clipToRect(dashed, window, DASH_PERIOD)).toEqual({
      id: "b",
      x1: -5,
      y1: 10,
      x2: 47,
      y2: 10,
    });
    const inside = { id: "c", x1: 10, y1: 10, x2: 20, y2: 90 };
    expect(clipToRect(inside, window, DASH_PERIOD)).toBe(inside);
    expect(clipToRect({ id: "d", x1: -50, y1: 150, x2: 150, y2: 150 }, window)).toBeNull();
    // Its bounding box meets the window, the line itself does not.
    expect(clipToRect({ id: "e", x1: 50, y1: -60, x2: 160, y2: 50 }, window)).toBeNull();
    const f = clipToRect({ id: "f", x1: 20, y1: -50, x2: 120, y2: 50 }, window)!;
    expect([f.x1, f.y1, f.x2, f.y2].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([
      70, 0, 100, 30,
    ]);
  });

  it("draws a column of lines from one start once, as its longest", () => {
    const line = (id: string, x1: number, y1: number, x2: number, y2: number) => ({
      id,
      x1,
      y1,
      x2,
      y2,
    });
    const column = [
      line("a1", 130, 50, 130, 180),
      line("a2", 130, 50, 130, 252),
      line("slant", 130, 50, 440, 180),
      line("a3", 130, 50, 130, 324),
      line("up", 130, 50, 130, -80),
      line("other start", 130, 230, 130, 324),
      line("b1", 440, 230, 440, 300),
    ];
    expect(withoutCovered(column).map((l) => l.id)).toEqual([
      "a3",
      "slant",
      "up",
      "other start",
      "b1",
    ]);
    expect(withoutCovered([])).toEqual([]);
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
