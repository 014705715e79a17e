// Where new cards go: the automatic layout of atoms added without a position, and
// the row or column of a clustered atom's children. Pure functions over positions.
import type { Atom, Position } from "./types";

export const LAYOUT_ORIGIN = 60;
export const COLUMN_PITCH = 310;
export const ROW_PITCH = 130;
export const LIST_STEP = 72;
export const FIRST_CHILD_STEP = 50;
export const BLOCK_GAP = 24;
export const CARD_WIDTH = 260;
export const CLUSTER_GAP = 20;

export type PositionLookup = Pick<ReadonlyMap<string, Position>, "get">;

/**
 * Plans positions for `added` (atoms of one session, all without a position).
 * `others` are the atoms already held, of any session; `positions` holds theirs.
 */
export function layoutNewAtoms(
  added: readonly Atom[],
  others: readonly Atom[],
  positions: PositionLookup,
): Map<string, Position> {
  const planned = new Map<string, Position>();
  if (added.length === 0) return planned;
  const sessionId = added[0].session_id;
  const ids = new Set(added.map((a) => a.id));
  const children = new Map<string, Atom[]>();
  for (const atom of added) {
    if (atom.parent_id == null || !ids.has(atom.parent_id)) continue;
    const list = children.get(atom.parent_id);
    if (list) list.push(atom);
    else children.set(atom.parent_id, [atom]);
  }
  const place = (atom: Atom, x: number, y: number) => planned.set(atom.id, { x, y });

  // A subtree as one column in pre-order, LIST_STEP apart; answers the y after it.
  const stack = (top: Atom, x: number, y0: number): number => {
    let y = y0;
    const pending = [...(children.get(top.id) ?? [])].reverse();
    while (pending.length > 0) {
      const atom = pending.pop()!;
      if (planned.has(atom.id)) continue;
      place(atom, x, y);
      y += LIST_STEP;
      const below = children.get(atom.id);
      if (below) for (let i = below.length - 1; i >= 0; i--) pending.push(below[i]);
    }
    return y;
  };

  const tops = added.filter((a) => a.parent_id == null || !ids.has(a.parent_id));
  const parentId = tops[0]?.parent_id ?? null;
  const anchor = parentId != null ? positions.get(parentId) : undefined;
  if (anchor && tops.every((t) => t.parent_id === parentId)) {
    let y = anchor.y + ROW_PITCH;
    for (const top of tops) {
      place(top, anchor.x, y);
      y = stack(top, anchor.x, y + FIRST_CHILD_STEP);
    }
  } else {
    let y = LAYOUT_ORIGIN;
    let sessionHasOthers = false;
    for (const atom of others) {
      if (atom.session_id !== sessionId || ids.has(atom.id)) continue;
      sessionHasOthers = true;
      const at = positions.get(atom.id);
      if (at) y = Math.max(y, at.y + ROW_PITCH);
    }
    if (sessionHasOthers) y += BLOCK_GAP;
    let column = 0;
    const columnX = (k: number) => LAYOUT_ORIGIN + COLUMN_PITCH * k;
    for (const top of tops) {
      const own = (children.get(top.id) ?? []).filter((c) => !planned.has(c.id));
      if (own.length === 0) {
        place(top, columnX(column), y);
        column += 1;
        continue;
      }
      const first = column;
      for (const child of own) {
        place(child, columnX(column), y + ROW_PITCH);
        stack(child, columnX(column), y + 2 * ROW_PITCH);
        column += 1;
      }
      place(top, (columnX(first) + columnX(column - 1)) / 2, y);
      column += 1;
    }
  }
  // Atoms caught in a parent cycle are reached from no top: give them a row of their own.
  if (planned.size === ids.size) return planned;
  const stray = added.filter((a) => !planned.has(a.id));
  if (stray.length > 0) {
    let y = LAYOUT_ORIGIN;
    for (const at of planned.values()) y = Math.max(y, at.y + ROW_PITCH);
    stray.forEach((atom, k) => place(atom, LAYOUT_ORIGIN + COLUMN_PITCH * k, y));
  }
  return planned;
}

/** A clustered atom's children: one row centred under it. */
export function clusterRow(anchor: Position, count: number): Position[] {
  const pitch = CARD_WIDTH + CLUSTER_GAP;
  return Array.from({ length: count }, (_, i) => ({
    x: anchor.x + (i - (count - 1) / 2) * pitch,
    y: anchor.y + ROW_PITCH,
  }));
}

/** An unclustered atom's children: one column under it. */
export function clusterColumn(anchor: Position, count: number): Position[] {
  return Array.from({ length: count }, (_, i) => ({
    x: anchor.x,
    y: anchor.y + ROW_PITCH + LIST_STEP * i,
  }));
}
