// Keeps clicks and presses inside an element: the handlers within still run
// (Svelte's delegated ones included), but nothing above it sees the event.
import { on } from "svelte/events";

const KEPT = ["click", "mousedown", "pointerdown"] as const;

export function keepEvents(node: HTMLElement): { destroy: () => void } {
  const offs = KEPT.map((type) => on(node, type, (event) => event.stopPropagation()));
  return { destroy: () => offs.forEach((off) => off()) };
}

/** Moves the element to the end of the document's body, out of the scaled canvas. */
export function portal(node: HTMLElement): { destroy: () => void } {
  document.body.appendChild(node);
  return { destroy: () => node.remove() };
}
