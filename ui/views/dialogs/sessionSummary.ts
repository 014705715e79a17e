// The texts under the analysis and export dialogs' fields: size of the session
// and the warning for a session near the token budget.

export const LARGE_SESSION_RATIO = 0.8;

/** A count with the digit grouping of the web view's locale. */
export function formatCount(value: number): string {
  return value.toLocaleString();
}

export function atomCountLine(count: number, estimate: number): string {
  const noun = count === 1 ? "atom" : "atoms";
  return `${formatCount(count)} ${noun} · ~${formatCount(estimate)} tokens`;
}

export function isLargeSession(estimate: number, budget: number): boolean {
  return estimate >= LARGE_SESSION_RATIO * budget;
}

export function largeSessionWarning(estimate: number, budget: number): string {
  return `This session is large (~${formatCount(estimate)} tokens, budget ${formatCount(budget)}). The request may be costly or hit model limits.`;
}
