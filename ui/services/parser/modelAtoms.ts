// Atoms from the JSON items a model answered for one decomposed atom.

import { newAtom } from "./newAtoms";
import type { Atom, ModelItem } from "../types";

/** A member as text: text as it is, numbers and booleans written out, anything else empty. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

/**
 * The parent position of each item: another item of the array, or null for the
 * decomposed atom. A reference to the item itself or one that closes a cycle
 * is dropped, so every chain of parents ends at the decomposed atom.
 */
export function modelParents(items: readonly unknown[]): (number | null)[] {
  const parents = items.map((item, index) => {
    const p = (item as ModelItem | null)?.parent_id;
    return typeof p === "number" && Number.isInteger(p) && p >= 0 && p < items.length && p !== index
      ? p
      : null;
  });
  // Each cycle still standing when one of its members is reached is broken there;
  // links are only ever removed, so no cycle survives the walk.
  parents.forEach((_, index) => {
    let at = parents[index];
    for (let steps = 0; at !== null && steps < items.length; steps++) {
      if (at === index) {
        parents[index] = null;
        return;
      }
      at = parents[at];
    }
  });
  return parents;
}

/** One atom per item, in item order, all at `depth`, under the atom `parentAtomId` or another item. */
export function buildAtomsFromModel(
  items: unknown[],
  sessionId: string,
  depth: number,
  parentAtomId: string,
): Atom[] {
  const ids = items.map(() => crypto.randomUUID());
  const parents = modelParents(items);
  return items.map((raw, index) => {
    const item = (raw ?? {}) as Partial<Record<keyof ModelItem, unknown>>;
    const parent = parents[index];
    const body = textOf(item.body);
    return newAtom({
      id: ids[index],
      title: textOf(item.title),
      body,
      parent_id: parent === null ? parentAtomId : ids[parent],
      session_id: sessionId,
      depth,
      noise: item.noise === true,
      raw_content: body,
      children_parsed: false,
    });
  });
}
