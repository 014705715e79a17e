import { afterEach, describe, expect, test, vi } from "vitest";

import type { BridgeEvent } from "./core";
import { check, downloadAndInstall, type DownloadEvent, type Update } from "./updater";

type Global = { __TAVRO__?: unknown };
type Handler = (event: BridgeEvent<unknown>) => void;

const update: Update = {
  rid: 3,
  currentVersion: "1.0.4",
  version: "1.0.5",
  body: "Faster cards.",
  date: null,
  target: "linux-x86_64",
  downloadUrl: "https://example.test/Tavro.AppImage",
};

// A bridge whose download command plays the given events to the listener of the
// channel it was handed, then answers or fails.
function installBridge(events: DownloadEvent[], failure?: string) {
  const listeners = new Map<string, Handler>();
  const bridge = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      if (cmd === "plugin:updater|check") return update;
      const { channel } = args as { channel: string };
      events.forEach((payload, id) => listeners.get(channel)?.({ event: channel, id, payload }));
      if (failure) throw failure;
      return null;
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      listeners.set(event, handler);
      return 11;
    }),
    unlisten: vi.fn(async (event: string) => {
      listeners.delete(event);
    }),
  };
  (globalThis as Global).__TAVRO__ = bridge;
  return bridge;
}

afterEach(() => {
  delete (globalThis as Global).__TAVRO__;
});

describe("updater bridge", () => {
  test("check sends the header list and answers the offer", async () => {
    const bridge = installBridge([]);
    await expect(check({ headers: [["X-App-Version", "1.0.4"]] })).resolves.toEqual(update);
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:updater|check", {
      headers: [["X-App-Version", "1.0.4"]],
    });
  });

  test("downloadAndInstall hands every event to the handler and stops listening", async () => {
    const played: DownloadEvent[] = [
      { event: "Started", data: { contentLength: 1000 } },
      { event: "Progress", data: { chunkLength: 600 } },
      { event: "Progress", data: { chunkLength: 400 } },
      { event: "Finished" },
    ];
    const bridge = installBridge(played);
    const seen: DownloadEvent[] = [];
    await downloadAndInstall(update, (e) => seen.push(e));

    expect(seen).toEqual(played);
    const [[channel]] = bridge.listen.mock.calls;
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:updater|download_and_install", {
      update: 3,
      channel,
    });
    expect(bridge.unlisten).toHaveBeenCalledWith(channel, 11);
  });

  test("a failed install rejects with the updater's text and still stops listening", async () => {
    const bridge = installBridge([], "cannot verify the update: invalid signature");
    await expect(downloadAndInstall(update, () => {})).rejects.toBe(
      "cannot verify the update: invalid signature",
    );
    expect(bridge.unlisten).toHaveBeenCalledTimes(1);
  });

  test("each download listens on a channel of its own", async () => {
    const bridge = installBridge([]);
    await downloadAndInstall(update, () => {});
    await downloadAndInstall(update, () => {});
    const [[first], [second]] = bridge.listen.mock.calls;
    expect(first).not.toEqual(second);
  });
});
