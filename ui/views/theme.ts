// The theme attribute on the root element, from the item `tavro-theme`.
import type { KeyValueStore } from "../services/local-store";

export const THEME_STORAGE_KEY = "tavro-theme";
export type Theme = "dark" | "light";

export function storedTheme(storage: KeyValueStore): Theme {
  return storage.getItem(THEME_STORAGE_KEY) === "light" ? "light" : "dark";
}

export function applyTheme(root: HTMLElement, theme: Theme): void {
  root.setAttribute("data-theme", theme);
}
