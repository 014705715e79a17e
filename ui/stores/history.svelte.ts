// Undo history: a bounded list of snapshots of the atoms store with a cursor.
//
// A snapshot holds the atoms list and the positions as they were, by reference:
// the atoms store never changes a record, a list or a position in place (an edit
// makes a new one), so a step that moves one card shares every record and all
// but one path of the positions with the step before it.
//
// A snapshot covers every session except those whose atoms were brought in from
// outside after it was taken (read again from the database, imported) or whose
// session was deleted since: `forgetSession` withdraws a session from every kept
// snapshot, so applying an older one neither deletes atoms that no recorded step
// made nor brings back atoms of a deleted session. The snapshot at the cursor
// then takes the loaded atoms in (`coverSession`), so the first step after a
// load undoes back to the state as loaded.
import type { Atom, Position } from "../services/types";
import { PersistentMap, type PruneMemo } from "../services/persistentMap";

export const HISTORY_LIMIT = 50;

export interface Snapshot {
  atoms: readonly Atom[];
  positions: PersistentMap<Position>;
  /** Sessions this snapshot no longer speaks for; their atoms are left alone. */
  uncovered: Set<string>;
}

/** The positions a store keeps for its snapshots, or any list of entries. */
export type PositionSource =
  | { readonly frozen: PersistentMap<Position> }
  | PersistentMap<Position>
  | Iterable<[string, Position]>;

function frozenPositions(source: PositionSource): PersistentMap<Position> {
  if (source instanceof PersistentMap) return source;
  if ("frozen" in source) return source.frozen;
  return PersistentMap.from([...source].map(([id, p]) => [id, { x: p.x, y: p.y }] as const));
}

export class HistoryStore {
  _stack = $state.raw<Snapshot[]>([]);
  _cursor = $state(-1);

  canUndo = $derived(this._cursor > 0);
  canRedo = $derived(this._cursor < this._stack.length - 1);

  /** The list is kept as it is: the caller never changes it afterwards. */
  push(atoms: readonly Atom[], positions: PositionSource): void {
    const snapshot: Snapshot = {
      atoms: import.meta.env.DEV ? Object.freeze(atoms) : atoms,
      positions: frozenPositions(positions),
      uncovered: new Set(),
    };
    const stack = [...this._stack.slice(0, this._cursor + 1), snapshot];
    if (stack.length > HISTORY_LIMIT) stack.splice(0, stack.length - HISTORY_LIMIT);
    this._stack = stack;
    this._cursor = stack.length - 1;
  }

  travel(delta: number): Snapshot | undefined {
    const target = this._cursor + delta;
    if (target < 0 || target >= this._stack.length) return undefined;
    this._cursor = target;
    return this._stack[target];
  }

  /** No kept snapshot may restore or delete atoms of this session any more. */
  forgetSession(sessionId: string): void {
    // Snapshots share lists and branches: each shared one is filtered once.
    const lists = new Map<readonly Atom[], readonly Atom[]>();
    const dropped = new Set<string>();
    const affected: Snapshot[] = [];
    for (const snapshot of this._stack) {
      if (snapshot.uncovered.has(sessionId)) continue;
      snapshot.uncovered.add(sessionId);
      affected.push(snapshot);
      let kept = lists.get(snapshot.atoms);
      if (!kept) {
        const own = snapshot.atoms.filter((a) => a.session_id === sessionId);
        for (const atom of own) dropped.add(atom.id);
        kept =
          own.length === 0
            ? snapshot.atoms
            : snapshot.atoms.filter((a) => a.session_id !== sessionId);
        lists.set(snapshot.atoms, kept);
      }
      snapshot.atoms = kept;
    }
    if (dropped.size === 0) return;
    const memo: PruneMemo<Position> = new Map();
    for (const snapshot of affected) snapshot.positions = snapshot.positions.without(dropped, memo);
  }

  /**
   * The snapshot at the cursor takes in the session's atoms as they are now (just
   * loaded or imported), so the next step undoes back to them. Older snapshots
   * keep leaving the session alone.
   */
  coverSession(sessionId: string, atoms: readonly Atom[], positions: PositionSource): void {
    const snapshot = this._stack[this._cursor];
    if (!snapshot || !snapshot.uncovered.delete(sessionId)) return;
    const present = frozenPositions(positions);
    const own = atoms.filter((a) => a.session_id === sessionId);
    let merged = snapshot.positions;
    for (const atom of own) {
      const at = present.get(atom.id);
      if (at) merged = merged.set(atom.id, at);
    }
    const list = [...snapshot.atoms, ...own];
    // Most often the snapshot now matches the present exactly: then share it, so
    // that undoing the next step compares no more than that step changed.
    snapshot.atoms = sameList(list, atoms) ? atoms : list;
    snapshot.positions = samePositions(merged, present) ? present : merged;
  }
}

function sameList(a: readonly Atom[], b: readonly Atom[]): boolean {
  return a.length === b.length && a.every((atom, i) => atom === b[i]);
}

function samePositions(a: PersistentMap<Position>, b: PersistentMap<Position>): boolean {
  if (a.size !== b.size) return false;
  let same = true;
  a.diff(b, () => {
    same = false;
  });
  return same;
}

export const history = new HistoryStore();
