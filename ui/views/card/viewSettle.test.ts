import { describe, expect, it } from "vitest";
import { afterViewSettles, MOST_FRAMES, QUIET_FRAMES } from "./viewSettle";

// Steps frames by hand; `scrollsBefore(n)` says whether the scroller moved
// before frame n. Answers the frame at which the wait ended.
async function settledAt(scrollsBefore: (frame: number) => boolean): Promise<number> {
  const scroller = new EventTarget();
  let queued: (() => void) | null = null;
  let done = false;
  const waited = afterViewSettles(scroller, (step) => (queued = step)).then(() => (done = true));
  let frame = 0;
  while (!done && frame < MOST_FRAMES + 10) {
    frame++;
    if (scrollsBefore(frame)) scroller.dispatchEvent(new Event("scroll"));
    const step = queued as (() => void) | null;
    queued = null;
    step?.();
    await Promise.resolve();
  }
  await waited;
  return frame;
}

describe("waiting for the canvas to come to rest", () => {
  it.each([
    ["a view that never moves", () => false, QUIET_FRAMES],
    ["a smooth scroll over the first ten frames", (f: number) => f <= 10, 10 + QUIET_FRAMES],
    ["a jump two frames in, as the fit makes", (f: number) => f === 2, 2 + QUIET_FRAMES],
    ["a view that keeps moving", () => true, MOST_FRAMES],
  ])("%s", async (_what, scrolls, expected) => {
    expect(await settledAt(scrolls)).toBe(expected);
  });
});
