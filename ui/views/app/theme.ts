// The colour theme: the root element's `data-theme` and the choice kept in the
// item `tavro-theme`. Anything but exactly "light" reads as dark.
import type { KeyValueStore } from "../../services/storage/localStore";

export const THEME_STORAGE_KEY = "tavro-theme";
export type Theme = "dark" | "light";

export function storedTheme(storage: KeyValueStore): Theme {
  return storage.getItem(THEME_STORAGE_KEY) === "light" ? "light" : "dark";
}

export function applyTheme(root: HTMLElement, theme: Theme): void {
  root.setAttribute("data-theme", theme);
}

/** The user's pick: shown at once and kept for the next start. */
export function chooseTheme(root: HTMLElement, storage: KeyValueStore, theme: Theme): void {
  applyTheme(root, theme);
  storage.setItem(THEME_STORAGE_KEY, theme);
}
