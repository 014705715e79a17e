// Each id's place in a list of atoms (the last one, for an id listed twice),
// kept with the list. A batch of thousands gets one such map: the layout makes
// it for the atoms it places, and when those atoms make up a session's whole
// list, the store lends it to that list, so the canvas reads the same map.
import type { Atom } from "./types";

const kept = new WeakMap<readonly Atom[], ReadonlyMap<string, number>>();

export function slotsOf(list: readonly Atom[]): ReadonlyMap<string, number> {
  const known = kept.get(list);
  if (known) return known;
  const slots = new Map<string, number>();
  for (let i = 0; i < list.length; i++) slots.set(list[i].id, i);
  kept.set(list, slots);
  return slots;
}

/** Lends the map of `from` to `to`, a list of the very same atoms in the same order. */
export function lendSlots(from: readonly Atom[], to: readonly Atom[]): void {
  const slots = kept.get(from);
  if (!slots || from.length !== to.length) return;
  for (let i = 0; i < to.length; i++) if (from[i] !== to[i]) return;
  kept.set(to, slots);
}
