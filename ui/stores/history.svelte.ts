// Undo history: a bounded list of snapshots of the atoms store with a cursor.
//
// A snapshot holds the atoms list and the positions as they were, by reference:
// the atoms store never changes a record, a list or a position in place (an edit
// makes a new one), so a step that moves one card shares every record and all
// but one path of the positions with the step before it.
//
// The history speaks for one session, the one shown: it starts afresh from the
// state as loaded whenever the shown session changes, and applying a snapshot
// touches that session's atoms only. So an undo never changes a session that is
// not on screen, and never deletes atoms that were loaded or imported.
import type { Atom, Position } from "../services/types";
import { PersistentMap } from "./persistentMap";

export const HISTORY_LIMIT = 50;

export interface Snapshot {
  atoms: readonly Atom[];
  positions: PersistentMap<Position>;
  /** The session whose atoms applying this snapshot sets; the others are left alone. */
  sessionId: string | null;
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
  /** The session the history speaks for; null before any is shown. */
  sessionId = $state<string | null>(null);

  canUndo = $derived(this._cursor > 0);
  canRedo = $derived(this._cursor < this._stack.length - 1);

  #snapshot(atoms: readonly Atom[], positions: PositionSource): Snapshot {
    return {
      atoms: import.meta.env.DEV ? Object.freeze(atoms) : atoms,
      positions: frozenPositions(positions),
      sessionId: this.sessionId,
    };
  }

  /** Starts afresh for the session, with the present state as the oldest one to return to. */
  reset(sessionId: string | null, atoms: readonly Atom[], positions: PositionSource): void {
    this.sessionId = sessionId;
    this._stack = [this.#snapshot(atoms, positions)];
    this._cursor = 0;
  }

  /** The list is kept as it is: the caller never changes it afterwards. */
  push(atoms: readonly Atom[], positions: PositionSource): Snapshot {
    const snapshot = this.#snapshot(atoms, positions);
    const stack = [...this._stack.slice(0, this._cursor + 1), snapshot];
    if (stack.length > HISTORY_LIMIT) stack.splice(0, stack.length - HISTORY_LIMIT);
    this._stack = stack;
    this._cursor = stack.length - 1;
    return snapshot;
  }

  /**
   * Takes back a step whose storage failed, as if it had never been pushed: the
   * steps after it already hold its change, just as they would have.
   */
  withdraw(snapshot: Snapshot): void {
    const at = this._stack.indexOf(snapshot);
    if (at <= 0) return;
    this._stack = this._stack.filter((kept) => kept !== snapshot);
    if (this._cursor >= at) this._cursor -= 1;
  }

  travel(delta: number): Snapshot | undefined {
    const target = this._cursor + delta;
    if (target < 0 || target >= this._stack.length) return undefined;
    this._cursor = target;
    return this._stack[target];
  }
}

export const history = new HistoryStore();
