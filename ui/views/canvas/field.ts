// What the canvas draws and where: the session's atoms, the cards shown, the
// paddings that put atom coordinate (0, 0) on the field, the field's size, the
// display depths and the parent-child lines. Plain functions over plain data.
import { CARD_WIDTH } from "../../services/layout";
import { cutWithEllipsis } from "../../services/textCut";
import type { Atom, Position } from "../../services/types";

export { CARD_WIDTH };
export const CARD_CENTRE_X = CARD_WIDTH / 2;
/** Height counted for a card that has no rendered element. */
export const UNDRAWN_CARD_HEIGHT = 50;
export const MIN_PAD_X = 800;
export const MIN_PAD_Y = 600;
/** Kept beyond the farthest card in both directions. */
export const FIELD_MARGIN = 800;
export const MIN_FIELD_WIDTH = 2400;
export const MIN_FIELD_HEIGHT = 1800;

export const CRUMB_LENGTH = 22;
export const HEAD_BAR_RISE = 28;
export const HEAD_BAR_MIN_TOP = 6;
/** Where a head without a stored position is taken to stand. */
export const HEAD_FALLBACK: Position = { x: 60, y: 60 };

export type PositionLookup = Pick<ReadonlyMap<string, Position>, "get">;

export interface FieldFrame {
  padX: number;
  padY: number;
  width: number;
  height: number;
}

export interface Segment {
  id: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

const ORIGIN: Position = { x: 0, y: 0 };

/** The active session's atoms in store order, noise atoms only while they are shown. */
export function sessionAtomsOf(
  atoms: readonly Atom[],
  sessionId: string | null,
  includeNoise: boolean,
): Atom[] {
  if (sessionId === null) return [];
  return atoms.filter((a) => a.session_id === sessionId && (includeNoise || !a.noise));
}

/** Each atom's children within the list, in list order. */
export function childrenLists(list: readonly Atom[]): Map<string, Atom[]> {
  const lists = new Map<string, Atom[]>();
  for (const atom of list) {
    if (atom.parent_id == null) continue;
    const siblings = lists.get(atom.parent_id);
    if (siblings) siblings.push(atom);
    else lists.set(atom.parent_id, [atom]);
  }
  return lists;
}

function breadthFirst(lists: Map<string, Atom[]>, starts: Iterable<string>): Set<string> {
  const seen = new Set<string>();
  const queue = [...starts];
  for (let i = 0; i < queue.length; i++) {
    const id = queue[i];
    if (seen.has(id)) continue;
    seen.add(id);
    for (const child of lists.get(id) ?? []) queue.push(child.id);
  }
  return seen;
}

/**
 * The cards drawn: the head's subtree in head mode (collapsing ignored), else
 * everything but the descendants of collapsed atoms. A head outside the
 * session has no effect on it.
 */
export function displayedAtomsOf(
  sessionAtoms: readonly Atom[],
  headAtomId: string | null,
  collapsed: ReadonlySet<string>,
): readonly Atom[] {
  // The common case, the session's own list: what is worked out from it is kept with it.
  if (headAtomId === null && collapsed.size === 0) return sessionAtoms;
  const lists = childrenLists(sessionAtoms);
  if (headAtomId !== null && sessionAtoms.some((a) => a.id === headAtomId)) {
    const subtree = breadthFirst(lists, [headAtomId]);
    return sessionAtoms.filter((a) => subtree.has(a.id));
  }
  if (collapsed.size === 0) return sessionAtoms;
  const hidden = new Set<string>();
  for (const id of collapsed) {
    for (const below of breadthFirst(
      lists,
      (lists.get(id) ?? []).map((c) => c.id),
    ))
      if (below !== id) hidden.add(below);
  }
  return sessionAtoms.filter((a) => !hidden.has(a.id));
}

/** Each atom's stored place in list order, (0, 0) for one without: one look-up per atom. */
export interface ListCoords {
  xs: Float64Array;
  ys: Float64Array;
}

export function coordsOf(list: readonly Atom[], positions: PositionLookup): ListCoords {
  const xs = new Float64Array(list.length);
  const ys = new Float64Array(list.length);
  for (let i = 0; i < list.length; i++) {
    const at = positions.get(list[i].id);
    if (!at) continue;
    xs[i] = at.x;
    ys[i] = at.y;
  }
  return { xs, ys };
}

/** Paddings and size of the field; they follow the session's atoms' places, not the cards drawn. */
export function frameOfCoords({ xs, ys }: ListCoords): FieldFrame {
  if (xs.length === 0) {
    return { padX: MIN_PAD_X, padY: MIN_PAD_Y, width: MIN_FIELD_WIDTH, height: MIN_FIELD_HEIGHT };
  }
  let minX = 0;
  let minY = 0;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < xs.length; i++) {
    const x = xs[i];
    const y = ys[i];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  const maxRight = Math.max(0, maxX + CARD_WIDTH);
  const maxBottom = Math.max(0, maxY + UNDRAWN_CARD_HEIGHT);
  const padX = Math.max(MIN_PAD_X, FIELD_MARGIN - minX);
  const padY = Math.max(MIN_PAD_Y, FIELD_MARGIN - minY);
  return {
    padX,
    padY,
    width: Math.max(MIN_FIELD_WIDTH, padX + maxRight + FIELD_MARGIN),
    height: Math.max(MIN_FIELD_HEIGHT, padY + maxBottom + FIELD_MARGIN),
  };
}

/** One line from each drawn parent's bottom centre to each drawn child's top centre. */
export function parentLines(
  displayed: readonly Atom[],
  positionOf: (id: string) => Position | undefined,
  heightOf: (id: string) => number,
  padX: number,
  padY: number,
): Segment[] {
  const shown = new Set(displayed.map((a) => a.id));
  const lines: Segment[] = [];
  for (const atom of displayed) {
    if (atom.parent_id == null || !shown.has(atom.parent_id)) continue;
    const parent = positionOf(atom.parent_id) ?? ORIGIN;
    const child = positionOf(atom.id) ?? ORIGIN;
    lines.push({
      id: atom.id,
      x1: parent.x + padX + CARD_CENTRE_X,
      y1: parent.y + padY + heightOf(atom.parent_id),
      x2: child.x + padX + CARD_CENTRE_X,
      y2: child.y + padY,
    });
  }
  return lines;
}

/** A crumb of the head-mode bar: the title, cut to 22 UTF-16 units and "…" when longer. */
export function cutCrumb(title: string): string {
  return cutWithEllipsis(title, CRUMB_LENGTH);
}

export function headBarPlace(
  head: Position | undefined,
  padX: number,
  padY: number,
): { left: number; top: number } {
  const at = head ?? HEAD_FALLBACK;
  return { left: at.x + padX, top: Math.max(HEAD_BAR_MIN_TOP, at.y + padY - HEAD_BAR_RISE) };
}
