// The border and ring of a card from its states, where several states compete.

export const UNSTRUCTURED_COLOR = "#f59e0b";
export const RELEVANT_COLOR = "#4a9eff";
const ACCENT = "var(--color-accent)";
const BORDER = "var(--color-border)";
const SOFT_BORDER = "var(--color-border-soft, var(--color-border))";

export interface CardStates {
  unstructured: boolean;
  head: boolean;
  relevant: boolean;
  parsing: boolean;
  linkSource: boolean;
  dropPending: boolean;
  depth: number;
  shadow: boolean;
  active: boolean;
  open: boolean;
  color: string | null | undefined;
}

export interface CardLook {
  border: string;
  /** The box-shadow ring; "none" without one (the parsing pulse replaces it in the style). */
  ring: string;
  /** The colour of the 3 px left side of a coloured card; null when it has none. */
  left: string | null;
}

function tint(color: string, percent: number): string {
  return `color-mix(in srgb, ${color} ${percent}%, transparent)`;
}

export function borderOf(s: CardStates): string {
  if (s.unstructured) return UNSTRUCTURED_COLOR;
  if (s.head) return ACCENT;
  if (s.relevant) return RELEVANT_COLOR;
  if (s.parsing || s.linkSource || s.dropPending) return ACCENT;
  if (s.depth >= 2) return SOFT_BORDER;
  if (s.shadow) return BORDER;
  if (s.active || s.open) return ACCENT;
  return BORDER;
}

export function ringOf(s: CardStates): string {
  if (s.unstructured) return `0 0 0 1px ${tint(UNSTRUCTURED_COLOR, 13)}`;
  if (s.head) return `0 0 0 2px ${tint(ACCENT, 20)}`;
  if (s.relevant) return `0 0 0 1px ${tint(RELEVANT_COLOR, 20)}`;
  if (s.linkSource) return `0 0 0 2px ${ACCENT}`;
  return "none";
}

export function cardLook(s: CardStates): CardLook {
  const border = borderOf(s);
  let left: string | null = null;
  if (s.color) left = s.unstructured || s.head || s.relevant ? border : s.color;
  return { border, ring: ringOf(s), left };
}
