// The colour theme: the root element's `data-theme` and its stored choice.

export const THEME_STORAGE_KEY = "tavro-theme";

function storage(): Storage | null {
  return (globalThis as { localStorage?: Storage }).localStorage ?? null;
}

/** Dark unless the stored choice is exactly "light". */
export function readDarkTheme(): boolean {
  return storage()?.getItem(THEME_STORAGE_KEY) !== "light";
}

export function applyTheme(dark: boolean): void {
  const theme = dark ? "dark" : "light";
  document.documentElement.setAttribute("data-theme", theme);
  storage()?.setItem(THEME_STORAGE_KEY, theme);
}
