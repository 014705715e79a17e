import { describe, expect, it, vi } from "vitest";
import { lazyView } from "./lazyView.svelte";

describe("lazyView", () => {
  it("fetches the module once, however often and early it is asked for", async () => {
    const fetchModule = vi.fn(() => Promise.resolve({ default: "view" }));
    const lazy = lazyView(fetchModule);
    expect(lazy.view).toBeNull();
    await Promise.all([lazy.load(), lazy.load()]);
    await lazy.load();
    expect(lazy.view).toBe("view");
    expect(fetchModule).toHaveBeenCalledTimes(1);
  });

  it("stays empty after a failed fetch and tries again on the next call", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fetchModule = vi
      .fn<() => Promise<{ default: string }>>()
      .mockRejectedValueOnce(new Error("gone"))
      .mockResolvedValueOnce({ default: "view" });
    const lazy = lazyView(fetchModule);
    await lazy.load();
    expect(lazy.view).toBeNull();
    expect(error).toHaveBeenCalledOnce();
    await lazy.load();
    expect(lazy.view).toBe("view");
    expect(fetchModule).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });
});
