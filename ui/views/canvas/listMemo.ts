// Values worked out from one list of atoms, kept for as long as that list lives.
// A session's list stays the same object while none of its atoms changes, so a
// session shown again gets its values back without a pass over its atoms.

/** `compute(list, ...deps)`, again only when the list or one of the others changed. */
export function listMemo<L extends object, D extends readonly unknown[], V>(
  compute: (list: L, ...deps: D) => V,
): (list: L, ...deps: D) => V {
  const kept = new WeakMap<L, { deps: D; value: V }>();
  return (list, ...deps) => {
    const hit = kept.get(list);
    if (hit && hit.deps.length === deps.length && hit.deps.every((d, i) => d === deps[i]))
      return hit.value;
    const value = compute(list, ...deps);
    kept.set(list, { deps, value });
    return value;
  };
}
