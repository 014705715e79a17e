// The atoms of every session opened in the run, their canvas positions, the view
// marks, and every edit of the tree. Edits write what they change as they go;
// most of them record one undo step, always through `recordStep`.
//
// Records, the list and positions are never changed in place: an edit puts a new
// record into a new list. The undo history keeps them by reference, so a step
// costs what it changes, not what the store holds.
import { untrack } from "svelte";
import {
  ancestorsIn,
  childIndex,
  descendantsOf,
  renumberBelow,
  type ChildIndex,
} from "../services/atomTree";
import { readsBackAs, storedAlike } from "../services/storage/atomColumns";
import { nextTimestamp } from "../services/clock";
import {
  deleteAtoms,
  replaceAtoms,
  saveAtomColor,
  saveAtomPosition,
  saveAtoms,
} from "../services/storage/database";
import {
  clusterColumn,
  clusterRow,
  COLUMN_PITCH,
  LAYOUT_ORIGIN,
  layoutNewAtoms,
  ROW_PITCH,
} from "../services/layout";
import { lendSlots } from "../services/listSlots";
import { logFailure } from "../services/logFailure";
import { firstUnits } from "../services/textCut";
import type { Atom, Position } from "../services/types";
import * as expansions from "./atomExpansions";
import { history, type Snapshot } from "./history.svelte";
import { PositionMap } from "./positionMap.svelte";
import { skia } from "./skia.svelte";
import { whenIdle } from "./whenIdle";

export const BLANK_ATOM_TITLE = "New atom";
export const INDEPENDENT_TITLE_LENGTH = 60;
const FALLBACK_POSITION: Position = { x: LAYOUT_ORIGIN, y: LAYOUT_ORIGIN };

export interface LightningTarget {
  atomId: string;
  tick: number;
}

export interface PositionEntry {
  id: string;
  x: number;
  y: number;
}

// In development a change in place fails loudly instead of reaching a snapshot.
const fixed: <T>(value: T) => T = import.meta.env.DEV ? (v) => Object.freeze(v) : (v) => v;

const NO_ATOMS: readonly Atom[] = Object.freeze([]);
/** Batches from this size on are taken into the look-up by id later. */
const LATER_MIN = 256;

/** Look-ups into the list they were built from: by id, and each session's atoms in list order. */
interface ListIndex {
  list: readonly Atom[];
  /** By id; what was appended since the last look-up is taken in first. */
  readonly byId: Map<string, Atom>;
  bySession: Map<string, readonly Atom[]>;
  /** Appends the batch to the look-up by id when it is next needed, not now. */
  later(batch: readonly Atom[]): void;
}

function listIndex(
  list: readonly Atom[],
  byId: Map<string, Atom>,
  bySession: Map<string, readonly Atom[]>,
): ListIndex {
  // A batch of thousands shown at once is not held up by a map of its ids.
  const pending: (readonly Atom[])[] = [];
  return {
    list,
    bySession,
    get byId() {
      for (const batch of pending) for (const atom of batch) byId.set(atom.id, atom);
      pending.length = 0;
      return byId;
    },
    later: (batch) => void pending.push(batch),
  };
}

function indexOf(list: readonly Atom[]): ListIndex {
  const byId = new Map<string, Atom>();
  const grouped = new Map<string, Atom[]>();
  for (const atom of list) {
    byId.set(atom.id, atom);
    const own = grouped.get(atom.session_id);
    if (own) own.push(atom);
    else grouped.set(atom.session_id, [atom]);
  }
  return listIndex(list, byId, grouped);
}

const samePlace = (a: Position | undefined, b: Position | undefined) =>
  a === b || (a !== undefined && b !== undefined && a.x === b.x && a.y === b.y);

// Logs a failure under its tag and passes it on, for a step that must hear of it.
const loggedAgain = (tag: string) => (error: unknown) => {
  console.error(tag, error);
  throw error;
};

// The children of an atom, never the atom itself (a self-parent from a file).
function childrenOf(index: ChildIndex, id: string): Atom[] {
  return (index.get(id) ?? []).filter((a) => a.id !== id);
}

export class AtomsStore {
  atoms = $state.raw<readonly Atom[]>([]);
  positions = new PositionMap();
  activeAtomId = $state<string | null>(null);
  expandedAtomId = $state<string | null>(null);
  headAtomId = $state<string | null>(null);
  collapsedAtomIds = $state.raw(new Set<string>());
  clusterAtomIds = $state.raw(new Set<string>());
  deepParsingIds = $state.raw(new Set<string>());
  retryingIds = $state.raw(new Set<string>());
  insertingAtomId = $state<string | null>(null);
  lastDeepParseParentId = $state<string | null>(null);
  lightningTarget = $state<LightningTarget | null>(null);
  skiaActive = $state(false);
  /** The atom the canvas should scroll to; a new record for every request. */
  revealRequest = $state<{ id: string } | null>(null);

  visibleAtoms = $derived.by((): Atom[] => {
    const id = this.activeAtomId;
    if (id === null) return this.atoms.filter((a) => !a.noise);
    const active = this.atoms.find((a) => a.id === id);
    if (!active) return [];
    const chain = [...ancestorsIn((key) => this.find(key), id), active];
    const inChain = new Set(chain.map((a) => a.id));
    const children = this.atoms.filter((a) => a.parent_id === id && !inChain.has(a.id));
    return [...chain, ...children].filter((a) => !a.noise);
  });

  shadowAtomIds = $derived.by((): Set<string> => {
    const visible = new Set(this.visibleAtoms.map((a) => a.id));
    return new Set(this.atoms.filter((a) => !visible.has(a.id)).map((a) => a.id));
  });

  breadcrumb = $derived(
    this.activeAtomId === null ? [] : ancestorsIn((key) => this.find(key), this.activeAtomId),
  );

  // Kept up to date by the edits for what they change; rebuilt whole only when
  // the list was replaced some other way (an undo, a test).
  #index: ListIndex | null = null;

  find(id: string): Atom | undefined {
    return this.#current().byId.get(id);
  }

  /**
   * The session's atoms in store order. The same list as long as none of them
   * changes, so what is worked out from it is kept while other sessions change.
   */
  atomsOfSession(sessionId: string): readonly Atom[] {
    return this.#current().bySession.get(sessionId) ?? NO_ATOMS;
  }

  #current(): ListIndex {
    const list = this.atoms;
    if (this.#index?.list !== list) this.#index = indexOf(list);
    return this.#index;
  }

  /**
   * Makes `next` the list. `update` brings the index up to date for what
   * changed, given the index of the list before; without it the index is
   * rebuilt at the next look-up.
   */
  #setAtoms(next: readonly Atom[], update?: (index: ListIndex) => void): void {
    const index = this.#index;
    if (update && index && index.list === untrack(() => this.atoms)) {
      update(index);
      index.list = next;
    } else this.#index = null;
    this.atoms = next;
  }

  /** Replaces records by id, in memory only. */
  #replace(changed: readonly Atom[]): void {
    if (changed.length === 0) return;
    const byId = new Map(changed.map((a) => [a.id, fixed(a)]));
    const before = this.#current().byId;
    const sessionIds = new Set<string>();
    let moved = false;
    for (const atom of byId.values()) {
      const old = before.get(atom.id);
      if (!old) continue;
      sessionIds.add(atom.session_id);
      if (old.session_id !== atom.session_id) moved = true;
    }
    const next = this.atoms.map((a) => byId.get(a.id) ?? a);
    if (moved) return this.#setAtoms(next);
    this.#setAtoms(next, (index) => {
      for (const atom of byId.values()) if (index.byId.has(atom.id)) index.byId.set(atom.id, atom);
      for (const sessionId of sessionIds) {
        const own = index.bySession.get(sessionId) ?? NO_ATOMS;
        index.bySession.set(
          sessionId,
          own.map((a) => byId.get(a.id) ?? a),
        );
      }
    });
  }

  #append(added: readonly Atom[]): void {
    this.#setAtoms(this.atoms.concat(added), (index) => {
      const sessionId = added[0]?.session_id;
      if (sessionId !== undefined && added.every((a) => a.session_id === sessionId)) {
        // The usual batch, of one session: no grouping. A large one is looked
        // up by id only once the page is idle or an id is asked for.
        if (added.length < LATER_MIN) for (const atom of added) index.byId.set(atom.id, atom);
        else {
          index.later(added);
          whenIdle(() => void this.#index?.byId);
        }
        index.bySession.set(sessionId, (index.bySession.get(sessionId) ?? NO_ATOMS).concat(added));
        return;
      }
      const grouped = new Map<string, Atom[]>();
      for (const atom of added) {
        index.byId.set(atom.id, atom);
        const own = grouped.get(atom.session_id);
        if (own) own.push(atom);
        else grouped.set(atom.session_id, [atom]);
      }
      for (const [sessionId, own] of grouped)
        index.bySession.set(sessionId, (index.bySession.get(sessionId) ?? NO_ATOMS).concat(own));
    });
  }

  /** A new record of the atom with `patch` applied, in memory only; nothing for an unknown id. */
  patchAtom(id: string, patch: Partial<Atom>): Atom | undefined {
    const atom = this.find(id);
    if (!atom) return undefined;
    const next = { ...atom, ...patch };
    for (const key of Object.keys(patch) as (keyof Atom)[])
      if (patch[key] === undefined) delete next[key];
    this.#replace([next]);
    return next;
  }

  getAncestors(id: string): Atom[] {
    return ancestorsIn((key) => this.find(key), id);
  }

  /** Plain copies of the atoms, each with its current position from `positions`. */
  withPositions(list: readonly Atom[]): Atom[] {
    return list.map((atom) => {
      const at = this.positions.get(atom.id);
      return at ? { ...atom, x: at.x, y: at.y } : { ...atom };
    });
  }

  // ---- memory only ----

  addAtoms(list: readonly Atom[]): void {
    if (list.length === 0) return;
    const unplaced: Atom[] = [];
    const placedAtoms: Atom[] = [];
    const given = new Map<string, Position>();
    let places: ReadonlyMap<string, Position> = given;
    for (const atom of list) {
      if (atom.x != null && atom.y != null) {
        given.set(atom.id, { x: atom.x, y: atom.y });
        placedAtoms.push(atom);
      } else unplaced.push(atom);
    }
    if (unplaced.length > 0) {
      // The layout looks only at the session's atoms, held and placed just now;
      // it passes over the unplaced ones among them anyway.
      const held = this.atomsOfSession(unplaced[0].session_id).concat(placedAtoms);
      const known =
        given.size === 0
          ? this.positions
          : { get: (id: string) => given.get(id) ?? this.positions.get(id) };
      const planned = layoutNewAtoms(unplaced, held, known);
      for (let i = 0; i < unplaced.length; i++) {
        const at = planned.at(i);
        // Written on the caller's records too: callers store the same records next.
        unplaced[i].x = at.x;
        unplaced[i].y = at.y;
      }
      // The plan holds exactly the places of the unplaced atoms; they win over given ones.
      if (given.size === 0) places = planned;
      else for (const [id, at] of planned) given.set(id, at);
    }
    // All the new places as one change, the map handed over whole.
    if (places.size > 0) this.positions.setAll(places);
    this.#append(import.meta.env.DEV ? list.map(fixed) : list);
    // A new session laid out whole: its list is the batch, and the layout's map of ids serves it.
    if (unplaced.length === list.length)
      lendSlots(unplaced, this.atomsOfSession(unplaced[0].session_id));
  }

  /**
   * The session now shown, with its atoms as read from the database or brought
   * in by an import: the history starts afresh from here and speaks for it
   * alone, so no undo removes what was loaded or touches another session.
   */
  showSession(sessionId: string | null, loaded: readonly Atom[] = []): void {
    this.addAtoms(loaded);
    history.reset(sessionId, this.atoms, this.positions);
  }

  /**
   * Replaces what memory holds of a session by its atoms as read, in memory
   * only. A record that reads back as memory holds it (fields and place) is
   * kept as it is, so when nothing differs the session's list, its positions and
   * all the canvas worked out from them stay; only what differs is replaced.
   * Otherwise the session ends as if it had been cleared and the records added.
   */
  replaceSession(sessionId: string, loaded: readonly Atom[]): void {
    const held = this.atomsOfSession(sessionId);
    if (held.length !== loaded.length) return this.#reloadWhole(sessionId, loaded);
    const changed: Atom[] = [];
    const moved: [string, Position][] = [];
    const places = this.positions.frozen;
    for (let i = 0; i < loaded.length; i++) {
      const atom = loaded[i];
      const now = held[i];
      // Same ids in the same order, each read with its place, or the whole session goes.
      if (now.id !== atom.id || atom.x == null || atom.y == null)
        return this.#reloadWhole(sessionId, loaded);
      if (!readsBackAs(now, atom)) changed.push(atom);
      const at = places.get(atom.id);
      if (!at || at.x !== atom.x || at.y !== atom.y)
        moved.push([atom.id, { x: atom.x, y: atom.y }]);
    }
    if (moved.length > 0) this.positions.setMany(moved);
    this.#replace(changed);
  }

  #reloadWhole(sessionId: string, loaded: readonly Atom[]): void {
    this.clearSession(sessionId);
    this.addAtoms(loaded);
  }

  setActive(id: string | null): void {
    this.activeAtomId = id;
    this.expandedAtomId = null;
  }

  /** Asks the canvas to bring the atom's card into view (scroll only). */
  reveal(id: string): void {
    this.revealRequest = { id };
  }

  setExpanded(id: string | null): void {
    this.expandedAtomId = this.expandedAtomId === id ? null : id;
  }

  setHead(id: string): void {
    this.headAtomId = id;
    this.setActive(id);
  }

  clearHead(): void {
    this.headAtomId = null;
  }

  toggleCollapse(id: string): void {
    const next = new Set(this.collapsedAtomIds);
    if (!next.delete(id)) next.add(id);
    this.collapsedAtomIds = next;
  }

  toggleRelevant(id: string): void {
    const atom = this.find(id);
    if (atom) this.patchAtom(id, { relevant: !atom.relevant });
  }

  /** Drops a session's atoms from memory, before they are read again or when it is deleted. */
  clearSession(sessionId: string): void {
    const own = this.atomsOfSession(sessionId);
    if (own.length === 0) return;
    this.positions.deleteMany(own.map((a) => a.id));
    this.#setAtoms(
      this.atoms.filter((a) => a.session_id !== sessionId),
      (index) => {
        for (const atom of own) index.byId.delete(atom.id);
        index.bySession.delete(sessionId);
      },
    );
  }

  clearLastDeepParseParentId(): void {
    this.lastDeepParseParentId = null;
  }

  #removeFromMemory(ids: ReadonlySet<string>): void {
    const before = this.#current().byId;
    const sessionIds = new Set<string>();
    for (const id of ids) {
      const atom = before.get(id);
      if (atom) sessionIds.add(atom.session_id);
    }
    this.#setAtoms(
      this.atoms.filter((a) => !ids.has(a.id)),
      (index) => {
        for (const id of ids) index.byId.delete(id);
        for (const sessionId of sessionIds) {
          const own = (index.bySession.get(sessionId) ?? NO_ATOMS).filter((a) => !ids.has(a.id));
          if (own.length > 0) index.bySession.set(sessionId, own);
          else index.bySession.delete(sessionId);
        }
      },
    );
    this.positions.deleteMany(ids);
    if (this.activeAtomId !== null && ids.has(this.activeAtomId)) this.activeAtomId = null;
    if (this.expandedAtomId !== null && ids.has(this.expandedAtomId)) this.expandedAtomId = null;
    if (this.headAtomId !== null && ids.has(this.headAtomId)) this.headAtomId = null;
    const without = (set: Set<string>) => new Set([...set].filter((id) => !ids.has(id)));
    this.collapsedAtomIds = without(this.collapsedAtomIds);
    this.clusterAtomIds = without(this.clusterAtomIds);
  }

  #shiftDescendants(index: ChildIndex, id: string, amount: number): void {
    for (const atom of descendantsOf(index, id)) {
      const at = this.positions.get(atom.id);
      if (at) this.positions.set(atom.id, { x: at.x, y: at.y + amount });
    }
  }

  // Atoms whose write failed: the next undo or redo writes them whatever it changes.
  #unsaved = new Set<string>();

  #failedWrite(tag: string, ids: readonly string[]) {
    return (error: unknown) => {
      for (const id of ids) this.#unsaved.add(id);
      console.error(tag, error);
    };
  }

  /** Logs a failure; `again` passes it on too, for a step that must hear of it. */
  #save(list: readonly Atom[], { again = false } = {}): Promise<void> {
    const failed = this.#failedWrite(
      "[tavro:db] saveAtoms",
      list.map((a) => a.id),
    );
    return saveAtoms(this.withPositions(list)).catch((error) => {
      failed(error);
      if (again) throw error;
    });
  }

  // Each write is issued at once and logged on its own; the answer fails when any did.
  #savePositions(entries: readonly PositionEntry[]): Promise<unknown> {
    let failed: unknown = null;
    const writes = entries.map(({ id, x, y }) =>
      saveAtomPosition(id, x, y).catch((error) => {
        this.#failedWrite("[tavro:db] saveAtomPosition", [id])(error);
        failed ??= error;
      }),
    );
    return Promise.all(writes).then(() => {
      if (failed !== null) throw failed;
    });
  }

  // A step whose writes log their own failure: nothing more reaches the caller.
  #recordLogged(sessionId: string | null, change: () => void, store: () => Promise<unknown>) {
    this.recordStep(sessionId, change, store).catch(() => {});
  }

  /** New atoms (a paste, a chat answer) as one recorded step; a failed save reaches the caller. */
  addAtomsAsStep(sessionId: string, list: readonly Atom[]): Promise<void> {
    return this.recordStep(
      sessionId,
      () => this.addAtoms(list),
      () => saveAtoms(this.withPositions(list)),
    );
  }

  #blankAtom(parentId: string | null, sessionId: string, depth: number): Atom {
    return {
      id: crypto.randomUUID(),
      title: BLANK_ATOM_TITLE,
      body: "",
      parent_id: parentId,
      session_id: sessionId,
      depth,
      timestamp: nextTimestamp(),
      noise: false,
      raw_content: "",
      children_parsed: true,
    };
  }

  #startEditing(atom: Atom): void {
    this.#append([fixed(atom)]);
    this.setExpanded(atom.id);
    this.insertingAtomId = atom.id;
  }

  // ---- undo ----

  /**
   * One recorded step: `change` makes it in memory, the snapshot is taken at
   * once, and only then `store` writes it, so nothing done while the write is
   * in flight can land inside the step. A step of a session other than the one
   * the history speaks for (an expansion that ends after a switch) is made and
   * stored but not recorded. A failed write takes the step back out of the
   * history, as if it had never been recorded, and reaches the caller.
   */
  async recordStep(
    sessionId: string | null,
    change: () => void,
    store: () => Promise<unknown>,
  ): Promise<void> {
    change();
    const step =
      sessionId === history.sessionId ? history.push(this.atoms, this.positions) : undefined;
    try {
      await store();
    } catch (error) {
      if (step) history.withdraw(step);
      throw error;
    }
  }

  // A step on ids the store does not hold belongs to the session shown. A move
  // scans rather than build the index: it must not cost a map of every atom.
  #sessionOf(id: string | undefined): string | null {
    if (id === undefined) return history.sessionId;
    const index = this.#index?.list === this.atoms ? this.#index.byId : undefined;
    const atom = index ? index.get(id) : this.atoms.find((a) => a.id === id);
    return atom?.session_id ?? history.sessionId;
  }

  /**
   * Makes the snapshot's state the present one for the snapshot's session, in
   * memory and in the database; the atoms of every other session stay as they
   * are now. Only what differs is touched: the session's atoms the snapshot
   * lacks are deleted, and those whose record or position differs (or whose
   * last write failed) are written, all in one batch. The database so ends as
   * if every atom of the session in the snapshot had been written.
   */
  async applySnapshot(snapshot: Snapshot): Promise<void> {
    const own = snapshot.sessionId;
    const present = this.atoms;
    const presentById = this.#current().byId;
    const restoredById = new Map<string, Atom>();
    const toWrite = new Set<string>();
    const removed: string[] = [];
    const othersThen = new Set<Atom>();
    const otherIdsThen = new Set<string>();
    if (snapshot.atoms !== present) {
      // Other sessions' atoms come from the present; the snapshot's own list is
      // kept whole when it holds them unchanged, so later undos compare by reference.
      const restoredList: Atom[] = [];
      let othersAlike = true;
      for (const atom of snapshot.atoms) {
        if (atom.session_id !== own) {
          othersThen.add(atom);
          otherIdsThen.add(atom.id);
          continue;
        }
        restoredList.push(atom);
        restoredById.set(atom.id, atom);
        const now = presentById.get(atom.id);
        if (now !== atom && (now === undefined || !storedAlike(now, atom))) toWrite.add(atom.id);
      }
      const othersNow: Atom[] = [];
      for (const atom of present) {
        if (atom.session_id !== own) {
          othersNow.push(atom);
          if (!othersThen.has(atom)) othersAlike = false;
        } else if (!restoredById.has(atom.id)) removed.push(atom.id);
      }
      if (othersNow.length !== othersThen.size) othersAlike = false;
      this.#setAtoms(othersAlike ? snapshot.atoms : [...restoredList, ...othersNow]);
    }
    const restored = (id: string) => {
      const atom = snapshot.atoms === present ? presentById.get(id) : restoredById.get(id);
      return atom?.session_id === own ? atom : undefined;
    };
    // Positions the snapshot lacks go, except those of the other sessions.
    this.positions.frozen.diff(snapshot.positions, (id, now, then) => {
      const atom = presentById.get(id);
      if (atom ? atom.session_id !== own : otherIdsThen.has(id)) return;
      if (then !== undefined) {
        this.positions.set(id, then);
        if (!samePlace(now, then) && restored(id)) toWrite.add(id);
        return;
      }
      this.positions.delete(id);
      if (restored(id)) toWrite.add(id);
    });
    this.activeAtomId = null;
    this.expandedAtomId = null;
    this.headAtomId = null;
    this.collapsedAtomIds = new Set();
    this.clusterAtomIds = new Set();
    for (const id of this.#unsaved) if (restored(id)) toWrite.add(id);
    const written: Atom[] = [];
    for (const id of toWrite) {
      const atom = restored(id)!;
      const at = snapshot.positions.get(id);
      written.push(at ? { ...atom, x: at.x, y: at.y } : atom);
    }
    await replaceAtoms(removed, written);
    for (const id of [...toWrite, ...removed]) this.#unsaved.delete(id);
  }

  // ---- edits that store ----

  setPosition(id: string, x: number, y: number): void {
    this.setPositionsBatch([{ id, x, y }]);
  }

  setPositionsBatch(entries: readonly PositionEntry[]): void {
    this.#recordLogged(
      this.#sessionOf(entries[0]?.id),
      () => this.positions.setMany(entries.map(({ id, x, y }) => [id, { x, y }])),
      () => this.#savePositions(entries),
    );
  }

  /** Memory and database only; a colour change is recorded by `paintAtoms`. */
  setAtomColor(id: string, color: string | null): void {
    this.#paint(id, color).catch(() => {});
  }

  /** Colours (or clears) atoms as one recorded step: a colour pick or a fade. */
  paintAtoms(changes: readonly { id: string; color: string | null }[]): void {
    let writes: Promise<void>[] = [];
    this.#recordLogged(
      this.#sessionOf(changes[0]?.id),
      () => {
        writes = changes.map((c) => this.#paint(c.id, c.color));
      },
      () => Promise.all(writes),
    );
  }

  #paint(id: string, color: string | null): Promise<void> {
    if (!this.patchAtom(id, { color: color ?? undefined })) return Promise.resolve();
    return saveAtomColor(id, color).catch((error) => {
      this.#unsaved.add(id);
      loggedAgain("[tavro:db] saveAtomColor")(error);
    });
  }

  async commitAtomEdit(id: string, title: string, body: string): Promise<void> {
    const atom = this.find(id);
    if (!atom) return;
    let edited = atom;
    await this.recordStep(
      atom.session_id,
      () => {
        edited = this.patchAtom(id, { title, body })!;
      },
      () => saveAtoms(this.withPositions([edited])),
    );
  }

  deleteAtomWithDescendants(id: string): void {
    const ids = [id, ...descendantsOf(childIndex(this.atoms), id).map((a) => a.id)];
    this.#recordLogged(
      this.#sessionOf(id),
      () => this.#removeFromMemory(new Set(ids)),
      () => deleteAtoms(ids).catch(loggedAgain("[tavro:db] deleteAtoms")),
    );
    for (const gone of ids) {
      skia.deleteLinksForAtom(gone).catch(logFailure("[tavro:skia] deleteLinksForAtom"));
    }
  }

  deleteAtomKeepChain(id: string): void {
    const atom = this.find(id);
    if (!atom) return;
    const index = childIndex(this.atoms);
    const moved: Atom[] = [];
    for (const child of childrenOf(index, id)) {
      moved.push(
        { ...child, parent_id: atom.parent_id, depth: atom.depth },
        ...renumberBelow(index, child.id, atom.depth + 1),
      );
    }
    const kept = moved.filter((a) => a.id !== id);
    this.#recordLogged(
      atom.session_id,
      () => {
        this.#replace(moved);
        this.#removeFromMemory(new Set([id]));
      },
      () =>
        Promise.all([
          this.#save(kept, { again: true }),
          deleteAtoms([id]).catch(loggedAgain("[tavro:db] deleteAtoms")),
        ]),
    );
    skia.deleteLinksForAtom(id).catch(logFailure("[tavro:skia] deleteLinksForAtom"));
  }

  toggleCluster(id: string): void {
    const next = new Set(this.clusterAtomIds);
    const clustered = !next.delete(id);
    if (clustered) next.add(id);
    this.clusterAtomIds = next;
    const anchor = this.positions.get(id);
    if (!anchor) return;
    const children = this.atoms.filter((a) => a.parent_id === id && a.id !== id && !a.noise);
    if (children.length === 0) return;
    const places = clustered
      ? clusterRow(anchor, children.length)
      : clusterColumn(anchor, children.length);
    this.setPositionsBatch(children.map((c, i) => ({ id: c.id, ...places[i] })));
  }

  async insertRootAtom(sessionId: string): Promise<Atom> {
    const atom = this.#blankAtom(null, sessionId, 0);
    this.addAtoms([atom]);
    this.setExpanded(atom.id);
    this.insertingAtomId = atom.id;
    await saveAtoms(this.withPositions([atom]));
    return this.find(atom.id) ?? atom;
  }

  async createIndependentAtom(sessionId: string, title: string, body: string): Promise<Atom> {
    const atom: Atom = {
      ...this.#blankAtom(null, sessionId, 0),
      title: firstUnits(title, INDEPENDENT_TITLE_LENGTH),
      body,
    };
    await this.recordStep(
      sessionId,
      () => this.addAtoms([atom]),
      () => saveAtoms(this.withPositions([atom])),
    );
    return this.find(atom.id) ?? atom;
  }

  insertAtomAbove(id: string): void {
    const atom = this.find(id);
    if (!atom) return;
    const at = this.positions.get(id) ?? FALLBACK_POSITION;
    const index = childIndex(this.atoms);
    const inserted = this.#blankAtom(atom.parent_id, atom.session_id, atom.depth);
    const moved = { ...atom, parent_id: inserted.id, depth: atom.depth + 1 };
    const below = renumberBelow(index, id, moved.depth + 1);
    this.#replace([moved, ...below]);
    this.positions.set(inserted.id, { x: at.x, y: at.y });
    this.positions.set(id, { x: at.x, y: at.y + ROW_PITCH });
    this.#shiftDescendants(index, id, ROW_PITCH);
    this.#startEditing(inserted);
    this.#save([inserted, moved, ...below]);
  }

  insertAtomChild(id: string): void {
    const atom = this.find(id);
    if (!atom) return;
    const at = this.positions.get(id) ?? FALLBACK_POSITION;
    const children = childrenOf(childIndex(this.atoms), id);
    const inserted = this.#blankAtom(id, atom.session_id, atom.depth + 1);
    const x =
      children.length === 0
        ? at.x
        : Math.max(...children.map((c) => this.positions.get(c.id)?.x ?? at.x)) + COLUMN_PITCH;
    this.positions.set(inserted.id, { x, y: at.y + ROW_PITCH });
    this.#startEditing(inserted);
    this.#save([inserted]);
  }

  intercalateAtom(id: string): void {
    const atom = this.find(id);
    if (!atom) return;
    const index = childIndex(this.atoms);
    const children = childrenOf(index, id);
    if (children.length === 0) return;
    const at = this.positions.get(id) ?? FALLBACK_POSITION;
    const xs = children.map((c) => this.positions.get(c.id)?.x ?? at.x);
    const inserted = this.#blankAtom(id, atom.session_id, atom.depth + 1);
    const moved: Atom[] = [];
    for (const child of children) {
      const depth = child.depth + 1;
      moved.push(
        { ...child, parent_id: inserted.id, depth },
        ...renumberBelow(index, child.id, depth + 1),
      );
      const own = this.positions.get(child.id);
      if (own) this.positions.set(child.id, { x: own.x, y: own.y + ROW_PITCH });
      this.#shiftDescendants(index, child.id, ROW_PITCH);
    }
    this.#replace(moved);
    this.positions.set(inserted.id, {
      x: (Math.min(...xs) + Math.max(...xs)) / 2,
      y: at.y + ROW_PITCH,
    });
    this.#startEditing(inserted);
    this.#save([inserted, ...moved]);
  }

  // ---- expansions ----

  deepParseAtom(id: string): Promise<void> {
    return expansions.deepParseAtom(this, id);
  }

  exploreSemantic(id: string): Promise<void> {
    return expansions.deepParseAtom(this, id);
  }

  exploreSyntactic(id: string): Promise<void> {
    return expansions.exploreSyntactic(this, id);
  }

  expandAtomMarkdown(id: string): Promise<void> {
    return expansions.expandAtomMarkdown(this, id);
  }

  expandAtomHtml(id: string): Promise<void> {
    return expansions.expandAtomHtml(this, id);
  }

  retryUnstructured(id: string): Promise<void> {
    return expansions.retryUnstructured(this, id);
  }

  dismissUnstructured(id: string): void {
    expansions.dismissUnstructured(this, id);
  }
}

export const atoms = new AtomsStore();
