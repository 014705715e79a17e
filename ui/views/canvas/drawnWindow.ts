// The drawn window: the part of the field, around the view, whose cards and
// lines are in the document. The field keeps its full size; only what lies in
// the window is drawn. Plain functions over plain data.
import { CARD_WIDTH, UNDRAWN_CARD_HEIGHT, type Segment } from "./field";

/** A rectangle of the field, in unscaled field pixels. */
export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Least margin drawn beyond the view on every side, in screen pixels. */
export const WINDOW_MARGIN = 300;

/** The part of the field shown by a container of the given size, scrolled and zoomed. */
export function viewRect(
  scroll: { left: number; top: number },
  width: number,
  height: number,
  zoom: number,
): Rect {
  return {
    left: scroll.left / zoom,
    top: scroll.top / zoom,
    right: (scroll.left + width) / zoom,
    bottom: (scroll.top + height) / zoom,
  };
}

function grow(rect: Rect, by: number): Rect {
  return {
    left: rect.left - by,
    top: rect.top - by,
    right: rect.right + by,
    bottom: rect.bottom + by,
  };
}

function contains(outer: Rect, inner: Rect): boolean {
  return (
    inner.left >= outer.left &&
    inner.top >= outer.top &&
    inner.right <= outer.right &&
    inner.bottom <= outer.bottom
  );
}

/**
 * The window to draw for a view: the current one while the view, with half the
 * margin around it, still lies inside it and it is not much larger than needed
 * (up to twice the view and its margins, so zooming in and out again draws
 * nothing new); otherwise the view with the whole margin. Keeping it lets most
 * scroll steps draw nothing new; the half margin left means a card is drawn
 * before it shows.
 */
export function nextWindow(current: Rect | null, view: Rect, zoom: number): Rect {
  const margin = WINDOW_MARGIN / zoom;
  if (current && contains(current, grow(view, margin / 2))) {
    const width = view.right - view.left;
    const height = view.bottom - view.top;
    const slackX = current.right - current.left - width;
    const slackY = current.bottom - current.top - height;
    if (slackX <= width + 4 * margin && slackY <= height + 4 * margin) return current;
  }
  return grow(view, margin);
}

/**
 * How far above the view a card's top may lie and the card still show: cards
 * are counted 50 px high, and a taller one reaches down into the view. Across
 * and below, a card's place alone says whether it shows.
 */
export const TALL_CARD = 400;

/** The least window that holds every card showing in the view. */
export function neededRect(view: Rect): Rect {
  return { ...view, top: view.top - TALL_CARD };
}

/**
 * The window while the view moves in steps that come one a frame (wheel steps,
 * a fit): only what shows is drawn, and the window only grows, until the view
 * rests and the usual margin is drawn and anything beyond it dropped. A step out
 * so draws only the cards it uncovers, and a step in, or back out again, draws
 * and drops nothing. Without a current window (a fit), the needed one.
 */
export function zoomWindow(current: Rect | null, view: Rect): Rect {
  const needed = neededRect(view);
  if (current && contains(current, needed)) return current;
  // A jump elsewhere starts afresh: the hull of two far rects would take in all between.
  const overlaps =
    current !== null &&
    boxInRect(
      current.left,
      current.top,
      current.right - current.left,
      current.bottom - current.top,
      view,
    );
  if (!overlaps) return needed;
  return {
    left: Math.min(current.left, needed.left),
    top: Math.min(current.top, needed.top),
    right: Math.max(current.right, needed.right),
    bottom: Math.max(current.bottom, needed.bottom),
  };
}

export function boxInRect(
  left: number,
  top: number,
  width: number,
  height: number,
  rect: Rect,
): boolean {
  return (
    left < rect.right && left + width > rect.left && top < rect.bottom && top + height > rect.top
  );
}

/** Whether a card at field point (left, top), counted 50 px high, lies in the window in part. */
export function cardInRect(left: number, top: number, rect: Rect): boolean {
  return boxInRect(left, top, CARD_WIDTH, UNDRAWN_CARD_HEIGHT, rect);
}

/** Length of one dash and its gap along a parent-child line. */
export const DASH_PERIOD = 8;

/**
 * The part of a straight line inside the window, or null when it misses it.
 * Long lines are drawn only where they can be seen: a dashed line across the
 * whole field would cost its every dash at each repaint. With a period, the
 * cut start is moved back to a whole number of periods from the line's start,
 * so the dashes stay where the uncut line has them.
 */
export function clipToRect<T extends Segment>(line: T, rect: Rect, period = 0): T | null {
  const dx = line.x2 - line.x1;
  const dy = line.y2 - line.y1;
  let t0 = 0;
  let t1 = 1;
  // Liang-Barsky: narrow [t0, t1] against each edge.
  const edges: [number, number][] = [
    [-dx, line.x1 - rect.left],
    [dx, rect.right - line.x1],
    [-dy, line.y1 - rect.top],
    [dy, rect.bottom - line.y1],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const t = q / p;
    if (p < 0) t0 = Math.max(t0, t);
    else t1 = Math.min(t1, t);
    if (t0 > t1) return null;
  }
  if (t0 === 0 && t1 === 1) return line;
  const length = Math.hypot(dx, dy);
  if (period > 0 && length > 0) t0 = (Math.floor((t0 * length) / period) * period) / length;
  return {
    ...line,
    x1: line.x1 + t0 * dx,
    y1: line.y1 + t0 * dy,
    x2: line.x1 + t1 * dx,
    y2: line.y1 + t1 * dy,
  };
}

/** Many straight lines as the data of one path. */
export function pathOf(lines: readonly Pick<Segment, "x1" | "y1" | "x2" | "y2">[]): string {
  let d = "";
  for (const l of lines) d += `M${l.x1} ${l.y1}L${l.x2} ${l.y2}`;
  return d;
}

/**
 * The lines without those that lie wholly on a longer one: of the vertical
 * lines from one start point in one direction only the longest is kept. They
 * share the start, so their dashes fall on the same places and one stroke of
 * the longest draws the same picture. A column of n children under its parent
 * so costs one line's dashes, not n.
 */
export function withoutCovered<T extends Segment>(lines: readonly T[]): T[] {
  const longest = new Map<string, number>();
  const kept: T[] = [];
  for (const line of lines) {
    if (line.x1 !== line.x2 || line.y1 === line.y2) {
      kept.push(line);
      continue;
    }
    const key = `${line.x1} ${line.y1} ${line.y2 > line.y1 ? "down" : "up"}`;
    const at = longest.get(key);
    if (at === undefined) {
      longest.set(key, kept.length);
      kept.push(line);
    } else if (Math.abs(line.y2 - line.y1) > Math.abs(kept[at].y2 - kept[at].y1)) {
      kept[at] = line;
    }
  }
  return kept;
}
