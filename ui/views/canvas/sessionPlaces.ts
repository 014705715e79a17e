// The shown session's card positions for the canvas's loops over its cards: a
// version of the position map, which never changes, replaced only when one of
// the session's own positions changed. What is worked out from it so stays while
// other sessions' cards move, and nothing copies the session's positions.
import type { PersistentMap } from "../../stores/persistentMap";
import type { Atom, Position } from "../../services/types";
import type { PositionLookup } from "./field";

/** The ids of a list, as a set or any map keyed by them. */
export type IdsOf = Pick<ReadonlySet<string>, "has">;

export interface SessionPlaces {
  list: readonly Atom[];
  positions: PersistentMap<Position>;
  /** A new look-up whenever a position of the session changed, else the same one. */
  map: PositionLookup;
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
  if (previous?.list !== list) return { list, positions, map: positions, ids: ids ?? null };
  if (previous.positions === positions) return previous;
  const own = previous.ids ?? new Set(list.map((a) => a.id));
  let moved = false;
  previous.positions.diff(positions, (id) => {
    if (!moved && own.has(id)) moved = true;
  });
  return { list, positions, map: moved ? positions : previous.map, ids: own };
}
