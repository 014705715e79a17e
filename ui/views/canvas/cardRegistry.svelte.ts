// The drawn cards' elements and their heights. One observer watches every
// drawn card; heights come from its reports, never from reading a card's
// layout, so drawing n cards costs one layout, not n.
import type { Attachment } from "svelte/attachments";
import { untrack } from "svelte";
import { UNDRAWN_CARD_HEIGHT } from "./field";

export class CardRegistry {
  readonly elements = new Map<string, HTMLElement>();
  /** Last known rendered height of each card drawn so far. */
  readonly #heights = new Map<string, number>();
  readonly #ids = new WeakMap<Element, string>();
  /** Off-screen copies of cards never drawn, laid out only to be measured. */
  readonly #probes = new WeakSet<Element>();
  #observer: ResizeObserver | null = null;
  #bumpQueued = false;
  /** Goes up when a card is attached, detached or changes height. */
  version = $state(0);

  constructor() {
    if (typeof ResizeObserver === "function") {
      this.#observer = new ResizeObserver((entries) => {
        let changed = false;
        for (const entry of entries) {
          const id = this.#ids.get(entry.target);
          if (id === undefined) continue;
          if (this.elements.get(id) !== entry.target && !this.#probes.has(entry.target)) continue;
          const box = entry.borderBoxSize?.[0];
          const height = box ? box.blockSize : (entry.target as HTMLElement).offsetHeight;
          if (this.#heights.get(id) === height) continue;
          this.#heights.set(id, height);
          changed = true;
        }
        if (changed) this.#bump();
      });
    }
  }

  /** The card's rendered height: its last known one, else 50. */
  heightOf = (id: string): number => this.#heights.get(id) ?? UNDRAWN_CARD_HEIGHT;

  /** Whether the card's height was ever reported, drawn or measured off screen. */
  knowsHeightOf = (id: string): boolean => this.#heights.has(id);

  /** The card's rendered height read from its element while it is drawn, else nothing. */
  drawnHeightOf = (id: string): number | undefined => this.elements.get(id)?.offsetHeight;

  // Bumped untracked, coalesced to one per microtask: drawing n cards at once
  // redraws the lines once, and the attachment does not depend on the counter.
  #bump() {
    if (this.#bumpQueued) return;
    this.#bumpQueued = true;
    queueMicrotask(() => {
      this.#bumpQueued = false;
      untrack(() => this.version++);
    });
  }

  attach(id: string): Attachment<HTMLElement> {
    return (element) => {
      this.elements.set(id, element);
      this.#ids.set(element, id);
      if (this.#observer) this.#observer.observe(element);
      // Without an observer (no layout engine) the height is read once here.
      else this.#heights.set(id, element.offsetHeight);
      this.#bump();
      return () => {
        this.#observer?.unobserve(element);
        if (this.elements.get(id) === element) this.elements.delete(id);
        this.#bump();
      };
    };
  }

  /** Measures an off-screen copy of a card; the copy never counts as drawn. */
  measure(id: string): Attachment<HTMLElement> {
    return (element) => {
      this.#ids.set(element, id);
      this.#probes.add(element);
      if (this.#observer) this.#observer.observe(element);
      else this.#heights.set(id, element.offsetHeight);
      this.#bump();
      return () => this.#observer?.unobserve(element);
    };
  }

  destroy() {
    this.#observer?.disconnect();
  }
}
