// Each id's place in a list of atoms (the last one, for an id listed twice),
// and each atom's parent as its place, kept with the list. A batch of thousands
// gets one of each: the layout makes them for the atoms it places, and when
// those atoms make up a session's whole list, the store lends them to that
// list, so the canvas reads the same ones.
import type { Atom } from "./types";

const kept = new WeakMap<readonly Atom[], ReadonlyMap<string, number>>();
const keptParents = new WeakMap<readonly Atom[], Int32Array>();

export function slotsOf(list: readonly Atom[]): ReadonlyMap<string, number> {
  const known = kept.get(list);
  if (known) return known;
  const slots = new Map<string, number>();
  for (let i = 0; i < list.length; i++) slots.set(list[i].id, i);
  kept.set(list, slots);
  return slots;
}

/** Each atom's parent as its place in the list; -1 when the parent is not in it. Never changed. */
export function parentSlotsOf(list: readonly Atom[]): Int32Array {
  const known = keptParents.get(list);
  if (known) return known;
  const slotOf = slotsOf(list);
  const parents = new Int32Array(list.length);
  for (let i = 0; i < list.length; i++) {
    const parent = list[i].parent_id;
    parents[i] = parent == null ? -1 : (slotOf.get(parent) ?? -1);
  }
  keptParents.set(list, parents);
  return parents;
}

/** Lends what is kept for `from` to `to`, a list of the very same atoms in the same order. */
export function lendSlots(from: readonly Atom[], to: readonly Atom[]): void {
  const slots = kept.get(from);
  if (!slots || from.length !== to.length) return;
  for (let i = 0; i < to.length; i++) if (from[i] !== to[i]) return;
  kept.set(to, slots);
  const parents = keptParents.get(from);
  if (parents) keptParents.set(to, parents);
}
