// Where the Skia layer draws: card centres, the links between drawn cards with
// their midpoints, and the place of the note popover in the window.
import type { Position, SkiaLink } from "../../services/types";
import { CARD_CENTRE_X, UNDRAWN_CARD_HEIGHT } from "./field";

export const POPOVER_WIDTH = 240;
export const POPOVER_RISE = 180;
export const POPOVER_DROP = 16;
export const POPOVER_EDGE = 8;
export const MARKER_SIZE = 12;

export interface LinkLine {
  id: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  mx: number;
  my: number;
  noted: boolean;
}

/** The field point at the middle of a card (50 px high when it is not drawn). */
export function cardCentre(
  at: Position | undefined,
  height: number | undefined,
  padX: number,
  padY: number,
): Position {
  const p = at ?? { x: 0, y: 0 };
  return { x: p.x + padX + CARD_CENTRE_X, y: p.y + padY + (height ?? UNDRAWN_CARD_HEIGHT) / 2 };
}

/** One line per link whose two ends are both drawn. */
export function linkLines(
  links: readonly SkiaLink[],
  shown: Pick<ReadonlySet<string>, "has">,
  centreOf: (id: string) => Position,
): LinkLine[] {
  const lines: LinkLine[] = [];
  for (const link of links) {
    if (!shown.has(link.from_id) || !shown.has(link.to_id)) continue;
    const a = centreOf(link.from_id);
    const b = centreOf(link.to_id);
    lines.push({
      id: link.id,
      x1: a.x,
      y1: a.y,
      x2: b.x,
      y2: b.y,
      mx: (a.x + b.x) / 2,
      my: (a.y + b.y) / 2,
      noted: (link.note ?? "") !== "",
    });
  }
  return lines;
}

/** The popover's top-left corner in the window for a click at (x, y). */
export function popoverPlace(click: Position, windowWidth: number): { left: number; top: number } {
  let top = click.y - POPOVER_RISE;
  if (top < POPOVER_EDGE) top = click.y + POPOVER_DROP;
  const left = Math.min(
    Math.max(click.x - POPOVER_WIDTH / 2, POPOVER_EDGE),
    windowWidth - POPOVER_WIDTH - POPOVER_EDGE,
  );
  return { left, top };
}
