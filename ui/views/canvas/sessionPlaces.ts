// The shown session's card positions as a plain map, for the canvas's loops over
// its cards. Kept from one change of the positions to the next by the entries
// that changed, so its cost follows the session and the change, not every
// position held.
import type { PersistentMap } from "../../stores/persistentMap";
import type { Atom, Position } from "../../services/types";

export interface SessionPlaces {
  list: readonly Atom[];
  positions: PersistentMap<Position>;
  /** A new map whenever a position of the session changed, else the same one. */
  map: ReadonlyMap<string, Position>;
  /** The list's ids, made at the first change of the positions. */
  ids: ReadonlySet<string> | null;
}

export function sessionPlaces(
  previous: SessionPlaces | null,
  list: readonly Atom[],
  positions: PersistentMap<Position>,
): SessionPlaces {
  if (previous?.list !== list)
    return { list, positions, map: placesOf(list, positions), ids: null };
  if (previous.positions === positions) return previous;
  const ids = previous.ids ?? new Set(list.map((a) => a.id));
  let map: Map<string, Position> | null = null;
  previous.positions.diff(positions, (id, _before, after) => {
    if (!ids.has(id)) return;
    map ??= new Map(previous.map);
    if (after) map.set(id, after);
    else map.delete(id);
  });
  return { list, positions, map: map ?? previous.map, ids };
}

function placesOf(
  list: readonly Atom[],
  positions: PersistentMap<Position>,
): Map<string, Position> {
  const map = new Map<string, Position>();
  // A session holding most of the positions is read in one walk, cheaper than a look-up per card.
  if (positions.size < 2 * list.length) {
    const ids = new Set(list.map((a) => a.id));
    positions.forEach((at, id) => {
      if (ids.has(id)) map.set(id, at);
    });
    return map;
  }
  for (const atom of list) {
    const at = positions.get(atom.id);
    if (at) map.set(atom.id, at);
  }
  return map;
}
