import { afterEach, describe, expect, it, vi } from "vitest";

type Listener = (event: { matches: boolean }) => void;

function fakeWindow(matches: boolean) {
  const listeners: Listener[] = [];
  const queries: string[] = [];
  vi.stubGlobal("window", {
    matchMedia: (query: string) => {
      queries.push(query);
      return { matches, addEventListener: (_: string, l: Listener) => listeners.push(l) };
    },
  });
  return { queries, change: (to: boolean) => listeners.forEach((l) => l({ matches: to })) };
}

async function load() {
  vi.resetModules();
  const [{ useTouchMode }, { settings }] = await Promise.all([
    import("./touchMode.svelte"),
    import("../../stores/settings.svelte"),
  ]);
  return { touch: useTouchMode(), settings };
}

afterEach(() => vi.unstubAllGlobals());

describe("useTouchMode", () => {
  it.each([
    [false, false, false],
    [false, true, true],
    [true, false, true],
    [true, true, true],
  ])("coarse pointer %s and forceTouch %s give isTouch %s", async (coarse, force, isTouch) => {
    fakeWindow(coarse);
    const { touch, settings } = await load();
    settings.forceTouch = force;
    expect(touch.isTouch).toBe(isTouch);
  });

  it("follows a change of the pointer device during the run, and every call shares the flag", async () => {
    const media = fakeWindow(false);
    const { touch } = await load();
    const { useTouchMode } = await import("./touchMode.svelte");
    expect(media.queries).toEqual(["(pointer: coarse)"]);
    media.change(true);
    expect(touch.isTouch).toBe(true);
    expect(useTouchMode().isTouch).toBe(true);
    media.change(false);
    expect(touch.isTouch).toBe(false);
  });

  it("is off without a media query facility and without the setting", async () => {
    const { touch } = await load();
    expect(touch.isTouch).toBe(false);
  });
});
