// Keys of the editor's fields: Enter in the title saves, Escape in either cancels.
import type { CardState } from "./cardState.svelte";

export function titleKeys(card: CardState, atomId: string) {
  return (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void card.save(atomId);
    } else if (event.key === "Escape") {
      event.preventDefault();
      card.cancel();
    }
  };
}

export function bodyKeys(card: CardState) {
  return (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    card.cancel();
  };
}

/** The body field scrolls its own text; the canvas must not zoom. */
export function keepWheel(event: WheelEvent): void {
  event.stopPropagation();
}
