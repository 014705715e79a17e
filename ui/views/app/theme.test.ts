import { describe, expect, it } from "vitest";
import { memoryStore } from "../../services/storage/localStore";
import { storedTheme } from "./theme";

describe("stored theme", () => {
  it.each([
    [undefined, "dark"],
    ["dark", "dark"],
    ["Light", "dark"],
    ["light ", "dark"],
    ["blue", "dark"],
    ["light", "light"],
  ])("%s gives %s", (item, theme) => {
    const storage = memoryStore(item === undefined ? {} : { "tavro-theme": item });
    expect(storedTheme(storage)).toBe(theme);
  });
});
