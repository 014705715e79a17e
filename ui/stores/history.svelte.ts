// Undo history: a bounded list of snapshots of the atoms store with a cursor.
//
// A snapshot covers every session except those whose atoms were brought in from
// outside after it was taken (read again from the database, imported) or whose
// session was deleted since: `forgetSession` withdraws a session from every kept
// snapshot, so applying an older one neither deletes atoms that no recorded step
// made nor brings back atoms of a deleted session.
import type { Atom, Position } from "../services/types";

export const HISTORY_LIMIT = 50;

export interface Snapshot {
  atoms: Atom[];
  positions: Map<string, Position>;
  /** Sessions this snapshot no longer speaks for; their atoms are left alone. */
  uncovered: Set<string>;
}

export type PositionSource = Iterable<[string, Position]>;

export class HistoryStore {
  _stack = $state.raw<Snapshot[]>([]);
  _cursor = $state(-1);

  canUndo = $derived(this._cursor > 0);
  canRedo = $derived(this._cursor < this._stack.length - 1);

  push(atoms: readonly Atom[], positions: PositionSource): void {
    const snapshot: Snapshot = {
      atoms: atoms.map((a) => ({ ...a })),
      positions: new Map([...positions].map(([id, p]) => [id, { x: p.x, y: p.y }])),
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
    for (const snapshot of this._stack) {
      if (snapshot.uncovered.has(sessionId)) continue;
      snapshot.uncovered.add(sessionId);
      const dropped = snapshot.atoms.filter((a) => a.session_id === sessionId);
      if (dropped.length === 0) continue;
      snapshot.atoms = snapshot.atoms.filter((a) => a.session_id !== sessionId);
      for (const atom of dropped) snapshot.positions.delete(atom.id);
    }
  }
}

export const history = new HistoryStore();
