// The shown session's card positions as a plain map, for the canvas's loops over
// its cards. Kept from one change of the positions to the next by the entries
// that changed, so its cost follows the session and the change, not every
// position held.
import type { PersistentMap } from "../../services/persistentMap";
import type { Atom, Position } from "../../services/types";

export interface SessionPlaces {
  list: readonly Atom[];
  ids: ReadonlySet<string>;
  positions: PersistentMap<Position>;
  /** A new map whenever a position of the session changed, else the same one. */
  map: ReadonlyMap<string, Position>;
}

export function sessionPlaces(
  previous: SessionPlaces | null,
  list: readonly Atom[],
  positions: PersistentMap<Position>,
): SessionPlaces {
  if (previous?.list !== list) {
    const ids = new Set<string>();
    const map = new Map<string, Position>();
    for (const atom of list) {
      ids.add(atom.id);
      const at = positions.get(atom.id);
      if (at) map.set(atom.id, at);
    }
    return { list, ids, positions, map };
  }
  if (previous.positions === positions) return previous;
  const { ids } = previous;
  let map: Map<string, Position> | null = null;
  previous.positions.diff(positions, (id, _before, after) => {
    if (!ids.has(id)) return;
    map ??= new Map(previous.map);
    if (after) map.set(id, after);
    else map.delete(id);
  });
  return { list, ids, positions, map: map ?? previous.map };
}
