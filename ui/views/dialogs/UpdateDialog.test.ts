// @vitest-environment jsdom
// The update dialog over a fake bridge: the install command and its progress events.
import { describe, expect, it, vi } from "vitest";
import { captureListeners } from "../../tests/fakes/bridge";
import { startRun } from "../../tests/fakes/session";
import { setUpViewTests, unmountAfterTest } from "../../tests/fakes/viewTests";

setUpViewTests();

async function openDialog(body: string | null) {
  const run = await startRun();
  const listeners = captureListeners();
  let finish: { resolve: (v: unknown) => void; reject: (e: unknown) => void } | null = null;
  let channel = "";
  run.bridge.handlers.set("plugin:updater|download_and_install", (args) => {
    channel = String(args.channel);
    return new Promise((resolve, reject) => (finish = { resolve, reject }));
  });
  const [svelte, testing, Dialog] = await Promise.all([
    import("svelte"),
    import("@testing-library/svelte"),
    import("./UpdateDialog.svelte"),
  ]);
  const ondismiss = vi.fn();
  const update = {
    rid: 7,
    currentVersion: "1.0.4",
    version: "1.1.0",
    body,
    date: null,
    target: "linux-x86_64",
    downloadUrl: "https://tavro.cloud/tavro-1.1.0.AppImage",
  };
  testing.render(Dialog.default, { visible: true, update, ondismiss });
  unmountAfterTest(testing.cleanup);
  const $ = <T extends HTMLElement>(selector: string) => document.querySelector<T>(selector);
  const settle = async () => {
    for (let i = 0; i < 5; i++) await svelte.tick();
  };
  return {
    $,
    run,
    ondismiss,
    click: async (selector: string) => {
      await testing.fireEvent.click($(selector)!);
      await settle();
    },
    emit: async (payload: unknown) => {
      listeners.get(channel)!({ payload });
      await settle();
    },
    end: async (error?: string) => {
      if (error) finish!.reject(error);
      else finish!.resolve(null);
      await settle();
    },
    width: () => $(".update-dialog__bar")?.style.width,
    status: () => $(".update-dialog__status")?.textContent,
    disabled: () =>
      [".update-dialog__close", ".update-dialog__later", ".update-dialog__install"].map(
        (s) => $<HTMLButtonElement>(s)!.disabled,
      ),
  };
}

describe("update dialog", () => {
  it("shows the version and notes; installing moves the bar and locks every control", async () => {
    const d = await openDialog("Fixes.");
    expect(d.$(".update-dialog__version")!.textContent).toBe("Version 1.1.0");
    expect(d.$(".update-dialog__notes")!.textContent).toBe("Fixes.");
    expect(d.status()).toBeUndefined();

    await d.click(".update-dialog__install");
    const call = d.run.bridge.calls.find((c) => c.cmd === "plugin:updater|download_and_install");
    // The updater takes back its own handle on the offer, not the page's copy.
    expect(call?.args.update).toBe(7);
    expect(d.status()).toBe("Downloading…");
    expect(d.$(".update-dialog__install")!.textContent?.trim()).toBe("Installing…");
    expect(d.disabled()).toEqual([true, true, true]);

    await d.emit({ event: "Started", data: { contentLength: 1000 } });
    const widths: (string | undefined)[] = [];
    for (const chunkLength of [333, 333, 334]) {
      await d.emit({ event: "Progress", data: { chunkLength } });
      widths.push(d.width());
    }
    expect(widths).toEqual(["33%", "67%", "100%"]);

    // Locked: none of the ways out dismisses.
    await d.click(".update-dialog__backdrop");
    await d.click(".update-dialog__later");
    expect(d.ondismiss).not.toHaveBeenCalled();

    await d.emit({ event: "Finished" });
    await d.end();
    expect(d.status()).toBe("Restarting…");
    expect(d.width()).toBe("100%");
    expect(d.disabled()).toEqual([true, true, true]);
  });

  it("a failed install says so, enables the buttons again, and a retry starts over", async () => {
    const d = await openDialog(null);
    expect(d.$(".update-dialog__notes")).toBeNull();
    await d.click(".update-dialog__install");
    await d.emit({ event: "Started", data: { contentLength: 100 } });
    await d.emit({ event: "Progress", data: { chunkLength: 40 } });
    await d.end("signature mismatch");
    expect(d.status()).toBe("Install failed. Try again.");
    expect(d.width()).toBe("40%");
    expect(d.$(".update-dialog__install")!.textContent?.trim()).toBe("Install & Restart");
    expect(d.disabled()).toEqual([false, false, false]);

    await d.click(".update-dialog__install");
    expect(d.status()).toBe("Downloading…");
    expect(d.width()).toBe("0%");
  });

  it.each([".update-dialog__backdrop", ".update-dialog__close", ".update-dialog__later"])(
    "%s dismisses while not installing",
    async (selector) => {
      const d = await openDialog("");
      await d.click(selector);
      expect(d.ondismiss).toHaveBeenCalledTimes(1);
    },
  );

  it("a click inside the dialog does not dismiss", async () => {
    const d = await openDialog("");
    await d.click(".update-dialog__version");
    expect(d.ondismiss).not.toHaveBeenCalled();
  });
});
