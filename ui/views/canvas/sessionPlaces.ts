// The shown session's card positions as a plain map, for the canvas's loops over
// its cards. Kept from one change of the positions to the next by the entries
// that changed, so its cost follows the session and the change, not every
// position held.
import type { PersistentMap } from "../../stores/persistentMap";
import type { Atom, Position } from "../../services/types";

/** The ids of a list, as a set or any map keyed by them. */
export type IdsOf = Pick<ReadonlySet<string>, "has">;

export interface SessionPlaces {
  list: readonly Atom[];
  positions: PersistentMap<Position>;
  /** A new map whenever a position of the session changed, else the same one. */
  map: ReadonlyMap<string, Position>;
  /** The list's ids: the caller's, or made when first needed. */
  ids: IdsOf | null;
}

/** `ids` are the list's, when the caller holds them already. */
export function sessionPlaces(
  previous: SessionPlaces | null,
  list: readonly Atom[],
  positions: PersistentMap<Position>,
  ids?: IdsOf,
): SessionPlaces {
  if (previous?.list !== list) {
    const own = ids ?? null;
    return { list, positions, map: placesOf(list, positions, own), ids: own };
  }
  if (previous.positions === positions) return previous;
  const own = previous.ids ?? new Set(list.map((a) => a.id));
  let map: Map<string, Position> | null = null;
  previous.positions.diff(positions, (id, _before, after) => {
    if (!own.has(id)) return;
    map ??= new Map(previous.map);
    if (after) map.set(id, after);
    else map.delete(id);
  });
  return { list, positions, map: map ?? previous.map, ids: own };
}

function placesOf(
  list: readonly Atom[],
  positions: PersistentMap<Position>,
  given: IdsOf | null,
): Map<string, Position> {
  const map = new Map<string, Position>();
  // A session holding most of the positions is read in one walk, cheaper than a look-up per card.
  if (positions.size < 2 * list.length) {
    const ids = given ?? new Set(list.map((a) => a.id));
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
