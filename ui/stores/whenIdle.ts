// Work put off until the page has shown what changed: a store's upkeep, which
// changes nothing that can be read, only what the next change will cost, and the
// canvas's measuring of cards it does not draw.

/**
 * Runs `work` when the page is idle; answers the function that cancels it. Where
 * the engine has no idle callback, in a task after `frames` frames: after the
 * first, it never delays a frame about to be drawn; after the second, not the
 * one after the change either.
 */
export function whenIdle(work: () => void, frames: 1 | 2 = 2): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(work, { timeout: 1000 });
    return () => cancelIdleCallback(handle);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== "function") {
    timer = setTimeout(work, 0);
    return () => clearTimeout(timer);
  }
  let frame = requestAnimationFrame(function next() {
    if (--frames > 0) frame = requestAnimationFrame(next);
    else timer = setTimeout(work, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
