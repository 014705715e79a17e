// Walks over the parent links of a list of atoms. The links normally form a tree,
// but a session file can carry anything, so every walk keeps a visited set and a
// cycle simply ends it.
import type { Atom } from "./types";

export type ChildIndex = Map<string, Atom[]>;

/** Each atom's children, in list order. */
export function childIndex(atoms: readonly Atom[]): ChildIndex {
  const index: ChildIndex = new Map();
  for (const atom of atoms) {
    if (atom.parent_id == null) continue;
    const siblings = index.get(atom.parent_id);
    if (siblings) siblings.push(atom);
    else index.set(atom.parent_id, [atom]);
  }
  return index;
}

/** The atom's ancestors, root first; the walk stops at a missing parent or a cycle. */
export function ancestorsOf(atoms: readonly Atom[], id: string): Atom[] {
  const byId = new Map(atoms.map((a) => [a.id, a]));
  return ancestorsIn((key) => byId.get(key), id);
}

/** The same walk over a look-up by id, so its cost follows the chain, not the atoms held. */
export function ancestorsIn(find: (id: string) => Atom | undefined, id: string): Atom[] {
  const start = find(id);
  if (!start) return [];
  const seen = new Set([id]);
  const chain: Atom[] = [];
  let parentId = start.parent_id;
  while (parentId != null && !seen.has(parentId)) {
    const parent = find(parentId);
    if (!parent) break;
    seen.add(parentId);
    chain.push(parent);
    parentId = parent.parent_id;
  }
  return chain.reverse();
}

/** The atoms below `id`, depth first, children in list order. */
export function descendantsOf(index: ChildIndex, id: string): Atom[] {
  const seen = new Set([id]);
  const out: Atom[] = [];
  const visit = (parentId: string) => {
    // An explicit stack keeps very deep chains off the call stack.
    const stack = [...(index.get(parentId) ?? [])].reverse();
    while (stack.length > 0) {
      const atom = stack.pop()!;
      if (seen.has(atom.id)) continue;
      seen.add(atom.id);
      out.push(atom);
      const children = index.get(atom.id);
      if (children) for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
    }
  };
  visit(id);
  return out;
}

/**
 * The atoms below `id` with their depths renumbered (children `depth`, their
 * children `depth` + 1, and so on down), breadth first. Records are never changed
 * in place: an atom whose depth changes comes back as a new record.
 */
export function renumberBelow(index: ChildIndex, id: string, depth: number): Atom[] {
  const seen = new Set([id]);
  const changed: Atom[] = [];
  let level: { id: string; depth: number }[] = [{ id, depth }];
  while (level.length > 0) {
    const next: { id: string; depth: number }[] = [];
    for (const { id: parentId, depth: d } of level) {
      for (const child of index.get(parentId) ?? []) {
        if (seen.has(child.id)) continue;
        seen.add(child.id);
        changed.push(child.depth === d ? child : { ...child, depth: d });
        next.push({ id: child.id, depth: d + 1 });
      }
    }
    level = next;
  }
  return changed;
}
