import { afterEach, describe, expect, test, vi } from "vitest";

import { invoke } from "./core";
import { listen } from "./event";

type Global = { __TAVRO__?: unknown };

function installBridge() {
  const bridge = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => ({ cmd, args })),
    listen: vi.fn(async () => 7),
    unlisten: vi.fn(async () => undefined),
  };
  (globalThis as Global).__TAVRO__ = bridge;
  return bridge;
}

afterEach(() => {
  delete (globalThis as Global).__TAVRO__;
});

describe("bridge", () => {
  test("invoke passes the command and an empty object when no arguments are given", async () => {
    const bridge = installBridge();
    await expect(invoke("get_secret", { key: "k" })).resolves.toEqual({
      cmd: "get_secret",
      args: { key: "k" },
    });
    await invoke("plugin:sql|close");
    expect(bridge.invoke).toHaveBeenLastCalledWith("plugin:sql|close", {});
  });

  test("invoke rejects with the command's error text", async () => {
    const bridge = installBridge();
    bridge.invoke.mockRejectedValueOnce("Command nope not found");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  test("without the native bridge every call fails clearly", () => {
    expect(() => invoke("get_secret")).toThrow("The native bridge is not available");
  });

  test("listen answers a function that stops listening with the id it got", async () => {
    const bridge = installBridge();
    const handler = vi.fn();
    const stop = await listen("tavro://extract", handler);
    expect(bridge.listen).toHaveBeenCalledWith("tavro://extract", handler);
    stop();
    expect(bridge.unlisten).toHaveBeenCalledWith("tavro://extract", 7);
  });
});
