// Waits until the canvas stops moving under a card: an inserted atom's card is
// drawn while the canvas is still about to centre on it (or fit its session),
// and its popup is placed for where the card comes to rest, not where it
// first appeared.

/** Frames without a scroll of `scroller` that count as at rest. */
export const QUIET_FRAMES = 3;
/** The longest wait, in frames, after which the view counts as at rest anyway. */
export const MOST_FRAMES = 120;

export function afterViewSettles(
  scroller: EventTarget,
  frame: (step: () => void) => unknown = requestAnimationFrame,
): Promise<void> {
  return new Promise((resolve) => {
    let quiet = 0;
    let frames = 0;
    let scrolled = false;
    const onScroll = () => (scrolled = true);
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const step = () => {
      frames++;
      quiet = scrolled ? 0 : quiet + 1;
      scrolled = false;
      if (quiet >= QUIET_FRAMES || frames >= MOST_FRAMES) {
        scroller.removeEventListener("scroll", onScroll);
        resolve();
      } else frame(step);
    };
    frame(step);
  });
}
