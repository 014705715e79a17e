import { performance, PerformanceObserver } from "node:perf_hooks";
import { describe, expect, test, vi } from "vitest";

import firstFrameSource from "./firstFrameReport.js?raw";
import shimSource from "./pageShim.js?raw";

interface PageEvent {
  event: string;
  id: number;
  payload: unknown;
}
interface Shim {
  invoke(cmd: unknown, args?: unknown): Promise<unknown>;
  listen(event: string, fn: (event: PageEvent) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}
interface FakeWindow {
  webkit?: { messageHandlers: Record<string, { postMessage(message: unknown): unknown }> };
  __TAVRO__?: Shim;
  __TAVRO_IPC__?: { dispatch(name: string, text: string): void };
}

// A page whose native side answers each message with `answer`; the shim runs as
// it is injected, with this window as its `window`.
function pageWithShim(answer: (message: { cmd: string; args?: unknown }) => unknown) {
  const sent: string[] = [];
  const win: FakeWindow = {
    webkit: {
      messageHandlers: {
        tavro: {
          postMessage: (text: unknown) => {
            sent.push(text as string);
            try {
              return Promise.resolve(JSON.stringify(answer(JSON.parse(text as string))));
            } catch (e) {
              return Promise.reject(e);
            }
          },
        },
      },
    },
  };
  const console = { error: vi.fn() };
  new Function("window", "console", shimSource)(win, console);
  return { win, shim: win.__TAVRO__!, console, sent: () => sent.map((t) => JSON.parse(t)) };
}

describe("page shim", () => {
  test("invoke sends one JSON text and resolves with the parsed answer", async () => {
    const { shim, sent } = pageWithShim((m) => ({ echoed: m }));
    await expect(shim.invoke("get_secret", { key: "k" })).resolves.toEqual({
      echoed: { cmd: "get_secret", args: { key: "k" } },
    });
    await shim.invoke("plugin:sql|close");
    await shim.invoke("upload", new Uint8Array([1, 2]));
    expect(sent().slice(1)).toEqual([
      { cmd: "plugin:sql|close", args: {} },
      { cmd: "upload", bytes: true },
    ]);
  });

  test("every failure rejects with a text, and nothing is sent for a bad call", async () => {
    const { shim, sent } = pageWithShim(() => {
      throw new Error("Command nope not found");
    });
    await expect(shim.invoke("nope")).rejects.toBe("Command nope not found");
    await expect(shim.invoke(42)).rejects.toBe("invalid command name");
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(shim.invoke("x", cyclic)).rejects.toMatch(/circular/i);
    expect(sent()).toEqual([{ cmd: "nope", args: {} }]);
  });

  test("events reach the listeners of their name only, past one that throws", async () => {
    const { win, shim, console, sent } = pageWithShim(() => null);
    const seen: PageEvent[] = [];
    const broken = await shim.listen("tavro://extract", () => {
      throw new Error("listener fault");
    });
    const kept = await shim.listen("tavro://extract", (e) => seen.push(e));
    await shim.listen("other", (e) => seen.push(e));

    win.__TAVRO_IPC__!.dispatch("tavro://extract", '{"url":"https://a.example"}');
    expect(seen).toEqual([
      { event: "tavro://extract", id: kept, payload: { url: "https://a.example" } },
    ]);
    expect(console.error).toHaveBeenCalledOnce();

    await shim.unlisten("tavro://extract", kept);
    win.__TAVRO_IPC__!.dispatch("tavro://extract", "1");
    expect(seen).toHaveLength(1);
    expect(sent()).toContainEqual({
      cmd: "plugin:event|listen",
      args: { event: "tavro://extract", handler: broken },
    });
    expect(sent()).toContainEqual({
      cmd: "plugin:event|unlisten",
      args: { event: "tavro://extract", eventId: kept },
    });
  });

  test("a listener the native side refuses is not kept", async () => {
    const { win, shim } = pageWithShim((m) => {
      if (m.cmd === "plugin:event|listen") throw "not allowed";
      return null;
    });
    const fn = vi.fn();
    await expect(shim.listen("e", fn)).rejects.toBe("not allowed");
    win.__TAVRO_IPC__!.dispatch("e", "null");
    expect(fn).not.toHaveBeenCalled();
  });

  test("what it exposes cannot be replaced or changed by the page", () => {
    const { win, shim } = pageWithShim(() => null);
    expect(() => {
      (win as { __TAVRO__: unknown }).__TAVRO__ = {};
    }).toThrow(TypeError);
    expect(() => Object.assign(shim, { invoke: () => null })).toThrow(TypeError);
    expect(Object.keys(win)).toEqual(["webkit"]);
  });

  test("a page without the message handler gets no bridge", () => {
    const win: FakeWindow = {};
    new Function("window", shimSource)(win);
    expect(win.__TAVRO__).toBeUndefined();
  });
});

describe("first-frame report", () => {
  test("posts the first session's mark, also one set before it ran, as epoch milliseconds", async () => {
    performance.clearMarks();
    performance.mark("something-else");
    const mark = performance.mark("first-session-shown");
    const posted: unknown[] = [];
    const win: FakeWindow = {
      webkit: { messageHandlers: { tavroFirstFrame: { postMessage: (v) => posted.push(v) } } },
    };
    new Function("window", "performance", "PerformanceObserver", firstFrameSource)(
      win,
      performance,
      PerformanceObserver,
    );
    await vi.waitFor(() => expect(posted).toHaveLength(1));
    expect(posted[0]).toBeCloseTo(performance.timeOrigin + mark.startTime, 3);
    performance.clearMarks();
  });
});
