import { describe, expect, it } from "vitest";
import { placePopup } from "./placement";

const box = (left: number, top: number, width: number, height: number) => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

describe("placePopup", () => {
  const card = box(900, 100, 260, 50);

  it.each([
    {
      name: "fits below",
      popup: box(900, 156, 260, 200),
      width: 1280,
      bottom: 800,
      left: null,
      above: false,
    },
    // Right edge 1160 + 100 in a 1200 window: moved 68 px so it ends 8 px inside it.
    {
      name: "moved left at the right edge",
      popup: box(1000, 156, 260, 200),
      card: box(1000, 100, 260, 50),
      width: 1200,
      bottom: 800,
      left: -68,
      above: false,
    },
    {
      name: "opens above near the bottom",
      popup: box(900, 156, 260, 200),
      width: 1280,
      bottom: 360,
      left: null,
      above: true,
    },
    {
      name: "exactly 8 px above the bottom stays below",
      popup: box(900, 156, 260, 200),
      width: 1280,
      bottom: 364,
      left: null,
      above: false,
    },
  ])("$name", ({ popup, width, bottom, left, above, ...rest }) => {
    expect(placePopup(popup, rest.card ?? card, width, bottom)).toEqual({ left, above });
  });

  it("converts the shift into the card's own pixels under a zoom", () => {
    // At zoom 2 a shift of 100 window pixels is 50 card pixels.
    const placed = placePopup(box(1000, 0, 300, 100), box(1000, 0, 300, 50), 1208, 1000, 2);
    expect(placed.left).toBe(-50);
  });
});
