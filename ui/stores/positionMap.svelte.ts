// The card positions: one immutable map, replaced whole by every change, so the
// undo history keeps it by reference and a snapshot costs nothing. Setting one
// entry copies one short path, and fifty snapshots share everything they did not
// move. Readers depend on the map as a whole: the canvas computes over every
// atom at once, and a batch of thousands of places is one change, not thousands.
import { untrack } from "svelte";
import { PersistentMap } from "./persistentMap";
import { whenIdle } from "./whenIdle";
import type { Position } from "../services/types";

const fixed: (at: Position) => Position = import.meta.env.DEV
  ? (at) => Object.freeze(at)
  : (at) => at;

export class PositionMap {
  #frozen = $state.raw(PersistentMap.empty<Position>());

  /**
   * The entries as they are now; never changes afterwards. Read without a
   * dependency: the history keeps it, views read the entries.
   */
  get frozen(): PersistentMap<Position> {
    return this.#current();
  }

  /** The entries as they are now, read as a dependency, for views that work from the whole map. */
  get tracked(): PersistentMap<Position> {
    return this.#frozen;
  }

  get size(): number {
    return this.#frozen.size;
  }

  get(id: string): Position | undefined {
    return this.#frozen.get(id);
  }

  has(id: string): boolean {
    return this.#frozen.has(id);
  }

  // Writers do not depend on what they replace.
  #current(): PersistentMap<Position> {
    return untrack(() => this.#frozen);
  }

  set(id: string, at: Position): this {
    this.#frozen = this.#current().set(id, fixed(at));
    return this;
  }

  /** Many entries as one change. */
  setMany(entries: Iterable<readonly [string, Position]>): void {
    let list = entries;
    if (import.meta.env.DEV) {
      const frozen: [string, Position][] = [];
      for (const [id, at] of entries) frozen.push([id, fixed(at)]);
      list = frozen;
    }
    this.#frozen = this.#current().setMany(list);
  }

  /**
   * Many entries as one change, taking the map itself: the caller hands it over.
   * A large one is laid into the shared form when the page is next idle, so the
   * frame that shows it does not wait for that.
   */
  setAll(entries: ReadonlyMap<string, Position>): void {
    if (import.meta.env.DEV) for (const at of entries.values()) fixed(at);
    const next = this.#current().withLayer(entries);
    this.#frozen = next;
    whenIdle(() => next.settle());
  }

  delete(id: string): boolean {
    const before = this.#current();
    const next = before.delete(id);
    this.#frozen = next;
    return next !== before;
  }

  /** Many entries gone as one change. */
  deleteMany(ids: Iterable<string>): void {
    this.#frozen = this.#current().without(new Set(ids));
  }

  clear(): void {
    this.#frozen = PersistentMap.empty();
  }

  entries(): IterableIterator<[string, Position]> {
    return this.#frozen.entries();
  }

  [Symbol.iterator](): IterableIterator<[string, Position]> {
    return this.entries();
  }
}
