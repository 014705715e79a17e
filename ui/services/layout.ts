// Where new cards go: the automatic layout of atoms added without a position, and
// the row or column of a clustered atom's children. Pure functions over positions.
import { parentSlotsOf, slotsOf } from "./listSlots";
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

/** The plan: each atom's place by id, and by its place in the list laid out. */
export interface PlannedPlaces extends ReadonlyMap<string, Position> {
  /** The place of the i-th atom of the list. */
  at(i: number): Position;
}

/**
 * Plans positions for `added` (atoms of one session, all without a position).
 * `others` are the atoms already held, of any session; `positions` holds theirs.
 * The atoms are handled by their place in `added`, with their children as
 * ranges of one array, so a batch of thousands costs one map of its ids; the
 * plan answered reads through that same map.
 */
export function layoutNewAtoms(
  added: readonly Atom[],
  others: readonly Atom[],
  positions: PositionLookup,
): PlannedPlaces {
  const n = added.length;
  if (n === 0) return new PlacesBySlot(new Map(), [], (i) => i);
  const sessionId = added[0].session_id;
  const slotOf = slotsOf(added);
  // An id listed twice is one atom, kept at its last place in the list.
  const unique = slotOf.size === n;
  const own = (i: number) => (unique ? i : slotOf.get(added[i].id)!);

  const parentOf = parentSlotsOf(added);
  const firstChild = new Int32Array(n + 1);
  for (let i = 0; i < n; i++) if (parentOf[i] >= 0) firstChild[parentOf[i] + 1]++;
  // The children of slot c, in list order: childList[firstChild[c] .. firstChild[c + 1]).
  for (let i = 0; i < n; i++) firstChild[i + 1] += firstChild[i];
  const childList = new Int32Array(firstChild[n]);
  const next = firstChild.slice(0, n);
  for (let i = 0; i < n; i++) if (parentOf[i] >= 0) childList[next[parentOf[i]]++] = i;

  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  const placed = new Uint8Array(n);
  const order: number[] = [];
  const place = (i: number, x: number, y: number) => {
    const c = own(i);
    if (!placed[c]) order.push(c);
    placed[c] = 1;
    xs[c] = x;
    ys[c] = y;
  };

  // A subtree as one column in pre-order, LIST_STEP apart; answers the y after it.
  const stack = (top: number, x: number, y0: number): number => {
    let y = y0;
    const pending: number[] = [];
    const pushChildren = (c: number) => {
      for (let k = firstChild[c + 1] - 1; k >= firstChild[c]; k--) pending.push(childList[k]);
    };
    pushChildren(own(top));
    while (pending.length > 0) {
      const atom = pending.pop()!;
      if (placed[own(atom)]) continue;
      place(atom, x, y);
      y += LIST_STEP;
      pushChildren(own(atom));
    }
    return y;
  };

  const tops: number[] = [];
  for (let i = 0; i < n; i++) if (parentOf[i] < 0) tops.push(i);
  const parentId = tops.length > 0 ? added[tops[0]].parent_id : null;
  const anchor = parentId != null ? positions.get(parentId) : undefined;
  if (anchor && tops.every((t) => added[t].parent_id === parentId)) {
    let y = anchor.y + ROW_PITCH;
    for (const top of tops) {
      place(top, anchor.x, y);
      y = stack(top, anchor.x, y + FIRST_CHILD_STEP);
    }
  } else {
    let y = LAYOUT_ORIGIN;
    let sessionHasOthers = false;
    for (const atom of others) {
      if (atom.session_id !== sessionId || slotOf.has(atom.id)) continue;
      sessionHasOthers = true;
      const at = positions.get(atom.id);
      if (at) y = Math.max(y, at.y + ROW_PITCH);
    }
    if (sessionHasOthers) y += BLOCK_GAP;
    let column = 0;
    const columnX = (k: number) => LAYOUT_ORIGIN + COLUMN_PITCH * k;
    for (const top of tops) {
      const t = own(top);
      const children: number[] = [];
      for (let k = firstChild[t]; k < firstChild[t + 1]; k++)
        if (!placed[own(childList[k])]) children.push(childList[k]);
      if (children.length === 0) {
        place(top, columnX(column), y);
        column += 1;
        continue;
      }
      const first = column;
      for (const child of children) {
        place(child, columnX(column), y + ROW_PITCH);
        stack(child, columnX(column), y + 2 * ROW_PITCH);
        column += 1;
      }
      place(top, (columnX(first) + columnX(column - 1)) / 2, y);
      column += 1;
    }
  }
  // Atoms caught in a parent cycle are reached from no top: give them a row of their own.
  if (order.length < slotOf.size) {
    const stray: number[] = [];
    for (let i = 0; i < n; i++) if (!placed[own(i)]) stray.push(i);
    let y = LAYOUT_ORIGIN;
    for (const c of order) y = Math.max(y, ys[c] + ROW_PITCH);
    stray.forEach((atom, k) => place(atom, LAYOUT_ORIGIN + COLUMN_PITCH * k, y));
  }
  // Every atom is placed by now, so each id of the map has its place.
  const places: Position[] = new Array(n);
  for (const c of order) places[c] = { x: xs[c], y: ys[c] };
  return new PlacesBySlot(slotOf, places, own);
}

/** Places by id, read through a map of the ids' slots. */
class PlacesBySlot implements PlannedPlaces {
  readonly #slotOf: ReadonlyMap<string, number>;
  readonly #places: readonly Position[];
  readonly #own: (i: number) => number;

  constructor(
    slotOf: ReadonlyMap<string, number>,
    places: readonly Position[],
    own: (i: number) => number,
  ) {
    this.#slotOf = slotOf;
    this.#places = places;
    this.#own = own;
  }

  at(i: number): Position {
    return this.#places[this.#own(i)];
  }

  get size(): number {
    return this.#slotOf.size;
  }

  get(id: string): Position | undefined {
    const slot = this.#slotOf.get(id);
    return slot === undefined ? undefined : this.#places[slot];
  }

  has(id: string): boolean {
    return this.#slotOf.has(id);
  }

  forEach(visit: (at: Position, id: string, map: ReadonlyMap<string, Position>) => void): void {
    this.#slotOf.forEach((slot, id) => visit(this.#places[slot], id, this));
  }

  *entries(): MapIterator<[string, Position]> {
    for (const [id, slot] of this.#slotOf) yield [id, this.#places[slot]];
  }

  keys(): MapIterator<string> {
    return this.#slotOf.keys();
  }

  *values(): MapIterator<Position> {
    for (const slot of this.#slotOf.values()) yield this.#places[slot];
  }

  [Symbol.iterator](): MapIterator<[string, Position]> {
    return this.entries();
  }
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
