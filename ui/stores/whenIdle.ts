// Work a store may put off until the page has shown what changed: it changes
// nothing that can be read, only what the next change will cost.

/**
 * Runs `work` when the page is idle. Where the engine has no idle callback, in
 * a task after the second frame: the first one shows the change, and a task
 * right after it would hold up the next.
 */
export function whenIdle(work: () => void): void {
  if (typeof requestIdleCallback === "function") requestIdleCallback(work, { timeout: 1000 });
  else if (typeof requestAnimationFrame === "function")
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(work, 0)));
  else setTimeout(work, 0);
}
