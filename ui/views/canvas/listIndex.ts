// What the canvas looks up by id in one list of atoms, worked out in one pass
// over it: each atom's place in the list, its parent's place, its display
// depth, whether it has children there, and the roots. A 20,000-card session
// costs one map of its ids instead of one per value, and the rest lives in
// arrays indexed by place.
import { parentSlotsOf, slotsOf } from "../../services/listSlots";
import type { Atom } from "../../services/types";
import { coordsOf } from "./field";
import { listMemo } from "./listMemo";

export interface AtomListIndex {
  readonly list: readonly Atom[];
  /** Each id's place in the list (the last one, for an id listed twice). */
  readonly slotOf: ReadonlyMap<string, number>;
  /** Each atom's parent as its place in the list; -1 when the parent is not in it. */
  readonly parentSlots: Int32Array;
  /** Display depth: 0 for an atom whose parent is not in the list, else the parent's plus 1. */
  readonly depths: Int32Array;
  /** The atoms of depth 0, in list order. */
  readonly roots: readonly Atom[];
  atom(id: string): Atom | undefined;
  has(id: string): boolean;
  /** The display depth; 0 for an id not in the list. */
  depthOf(id: string): number;
  /** Whether some atom of the list names this one as its parent. */
  hasChildren(id: string): boolean;
}

const UNKNOWN = -2;
// Marks the atoms of the walk under way, so that a parent cycle ends it.
const ON_CHAIN = -1;

export function atomListIndex(list: readonly Atom[]): AtomListIndex {
  const n = list.length;
  const slotOf = slotsOf(list);
  const parentSlots = parentSlotsOf(list);
  const childCount = new Uint8Array(n);
  for (let i = 0; i < n; i++) if (parentSlots[i] >= 0) childCount[parentSlots[i]] = 1;
  const depths = new Int32Array(n).fill(UNKNOWN);
  const chain: number[] = [];
  for (let i = 0; i < n; i++) {
    if (depths[i] !== UNKNOWN) continue;
    // Walk up to the first atom whose depth is known (or a root), then fill in downwards.
    chain.length = 0;
    let at = i;
    while (at >= 0 && depths[at] === UNKNOWN) {
      chain.push(at);
      depths[at] = ON_CHAIN;
      at = parentSlots[at];
    }
    const above = at >= 0 ? depths[at] : ON_CHAIN;
    let depth = above === ON_CHAIN ? 0 : above + 1;
    for (let k = chain.length - 1; k >= 0; k--) depths[chain[k]] = depth++;
  }
  const roots: Atom[] = [];
  for (let i = 0; i < n; i++) if (depths[i] === 0) roots.push(list[i]);
  return {
    list,
    slotOf,
    parentSlots,
    depths,
    roots,
    atom: (id) => {
      const slot = slotOf.get(id);
      return slot === undefined ? undefined : list[slot];
    },
    has: (id) => slotOf.has(id),
    depthOf: (id) => {
      const slot = slotOf.get(id);
      return slot === undefined ? 0 : depths[slot];
    },
    hasChildren: (id) => {
      const slot = slotOf.get(id);
      return slot !== undefined && childCount[slot] === 1;
    },
  };
}

/** The index of a list, worked out once for as long as the list lives. */
export const listIndexOf = listMemo(atomListIndex);

/** The stored places of a list's atoms, once per list and version of the places. */
export const listCoordsOf = listMemo(coordsOf);
