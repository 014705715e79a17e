// The card positions: a reactive map for the views (a change refreshes only the
// card whose entry changed) that also keeps an immutable copy of itself for the
// undo history. Setting one entry copies one short path of the copy, so taking a
// snapshot costs nothing and fifty snapshots share everything they did not move.
import { SvelteMap } from "svelte/reactivity";
import { PersistentMap } from "../services/persistentMap";
import type { Position } from "../services/types";

export class PositionMap extends SvelteMap<string, Position> {
  #frozen = PersistentMap.empty<Position>();

  /** The entries as they are now; never changes afterwards. */
  get frozen(): PersistentMap<Position> {
    return this.#frozen;
  }

  override set(id: string, at: Position): this {
    const fixed = import.meta.env.DEV ? Object.freeze(at) : at;
    super.set(id, fixed);
    this.#frozen = this.#frozen.set(id, fixed);
    return this;
  }

  override delete(id: string): boolean {
    this.#frozen = this.#frozen.delete(id);
    return super.delete(id);
  }

  override clear(): void {
    this.#frozen = PersistentMap.empty();
    super.clear();
  }
}
