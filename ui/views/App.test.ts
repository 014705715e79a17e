// @vitest-environment jsdom
// The application shell rendered whole over a fake bridge and a real SQL engine:
// start-up, the header, the window keys, the update dialog and the page import.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ExtractPayload } from "../services/types";
import { captureListeners } from "../tests/fakes/bridge";
import { startRun, type TestRun } from "../tests/fakes/session";
import { setUpViewTests, unmountAfterTest } from "../tests/fakes/viewTests";

// Registered first, so it runs after the shared hook has unmounted the app.
afterEach(() => {
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("data-touch");
  localStorage.clear();
});
setUpViewTests({ animations: true, views: [() => import("./App.svelte")] });

interface StartOptions {
  storage?: Record<string, string>;
  failOpen?: boolean;
  update?: unknown;
}

async function startApp(options: StartOptions = {}) {
  for (const [key, value] of Object.entries(options.storage ?? {}))
    localStorage.setItem(key, value);
  const run: TestRun = await startRun();
  if (options.failOpen) run.sql.failNextLoad("unable to open database file");
  if (options.update !== undefined)
    run.bridge.handlers.set("plugin:updater|check", () => options.update);
  const listeners = captureListeners();
  const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
  const [svelte, testingLibrary, App, sessions, atoms, history, settings, db] = await Promise.all([
    import("svelte"),
    import("@testing-library/svelte"),
    import("./App.svelte"),
    import("../stores/sessions.svelte"),
    import("../stores/atoms.svelte"),
    import("../stores/history.svelte"),
    import("../stores/settings.svelte"),
    import("../services/storage/database"),
  ]);
  const testing = { ...testingLibrary, tick: svelte.tick };
  const view = testing.render(App.default);
  unmountAfterTest(testing.cleanup);
  // The extract listener is the sequence's last step.
  await vi.waitFor(() => expect(listeners.has("tavro://extract")).toBe(true));
  return {
    run,
    view,
    testing,
    listeners,
    errors,
    sessions: sessions.sessions,
    atoms: atoms.atoms,
    history: history.history,
    settings: settings.settings,
    db,
    sendPage: async (payload: Partial<ExtractPayload>) => {
      listeners.get("tavro://extract")!({ payload });
      await testing.tick();
    },
    key: (init: KeyboardEventInit, target: EventTarget = document.body) => {
      const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      return event;
    },
  };
}

const $ = <T extends Element = HTMLElement>(selector: string) =>
  document.querySelector<T>(selector);

describe("start-up", () => {
  it("seeds the demonstration session, activates it with its atoms and one undo snapshot", async () => {
    const app = await startApp();
    expect(app.sessions.activeSessionId).toBe("demo");
    expect(app.sessions.sessions.map((s) => s.id)).toEqual(
      (await app.db.loadSessions()).map((s) => s.id),
    );
    expect(app.atoms.atoms.filter((a) => a.session_id === "demo")).toHaveLength(7);
    expect(app.history._stack).toHaveLength(1);
    expect(app.history.canUndo).toBe(false);
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(app.errors).not.toHaveBeenCalled();
    expect($(".app__brand")?.textContent).toBe("Tavro");
    expect($(".app__mode-label")).toBeNull();
    expect($(".input-bar")).not.toBeNull();
  });

  it("sets the start-up mark only once the first session's cards are drawn", async () => {
    const cardsAtMark: number[] = [];
    const mark = performance.mark.bind(performance);
    vi.spyOn(performance, "mark").mockImplementation((name, options) => {
      if (name === "first-session-shown")
        cardsAtMark.push(document.querySelectorAll(".atom-card").length);
      return mark(name, options);
    });
    await startApp();
    await vi.waitFor(() => expect(cardsAtMark).toEqual([7]));
  });

  it.each([
    ["light", "light"],
    ["Light", "dark"],
    ["dark", "dark"],
  ])("the stored theme %s gives %s", async (item, theme) => {
    await startApp({ storage: { "tavro-theme": item } });
    expect(document.documentElement.getAttribute("data-theme")).toBe(theme);
  });

  it("takes the start-only settings: noise default, default model and token budget", async () => {
    const app = await startApp({
      storage: {
        tavro_settings: JSON.stringify({
          noiseDefault: false,
          defaultModel: "gpt",
          tokenBudget: 500,
          parserMode: "semantic",
        }),
      },
    });
    expect(app.sessions.activeModel).toBe("gpt");
    expect(app.sessions.tokenBudget).toBe(500);
    expect($(".app__mode-label")?.textContent).toBe("mode: semantic");
  });

  it("goes on when the database cannot be opened: logged once, no session, input bar, still listening", async () => {
    const app = await startApp({ failOpen: true });
    const init = app.errors.mock.calls.filter(([tag]) => tag === "[tavro:init]");
    expect(init).toHaveLength(1);
    expect(app.sessions.activeSessionId).toBeNull();
    expect($(".input-bar")).not.toBeNull();
    expect(app.listeners.has("tavro://extract")).toBe(true);
  });
});

describe("teardown", () => {
  it("removes the key listener and stops listening for pages", async () => {
    const app = await startApp();
    const removed = vi.spyOn(window, "removeEventListener");
    app.view.unmount();
    expect(removed).toHaveBeenCalledWith("keydown", expect.any(Function));
    await vi.waitFor(() => expect(app.listeners.has("tavro://extract")).toBe(false));
  });
});

describe("update check", () => {
  it("an offered update shows the dialog; Later drops it", async () => {
    const app = await startApp({ update: { version: "1.1.0", body: "" } });
    await vi.waitFor(() => expect($(".update-dialog__version")?.textContent).toBe("Version 1.1.0"));
    expect($(".update-dialog__notes")).toBeNull();
    const check = app.run.bridge.calls.find((c) => c.cmd === "plugin:updater|check");
    expect(check?.args).toEqual({ headers: [["X-App-Version", "1.0.4"]] });
    await app.testing.fireEvent.click($(".update-dialog__later")!);
    expect($(".update-dialog")).toBeNull();
  });

  it.each([[null], [undefined]])(
    "no update (%s) or a failed check shows nothing",
    async (update) => {
      await startApp({ update });
      await new Promise((r) => setTimeout(r, 10));
      expect($(".update-dialog")).toBeNull();
    },
  );
});

describe("window keys", () => {
  it("F1 toggles the help, also while typing", async () => {
    const app = await startApp();
    const field = document.body.appendChild(document.createElement("textarea"));
    const event = app.key({ key: "F1" }, field);
    expect(event.defaultPrevented).toBe(true);
    await app.testing.tick();
    expect($(".app")?.getAttribute("data-help-visible")).toBe("true");
    app.key({ key: "F1" });
    await app.testing.tick();
    expect($(".app")?.getAttribute("data-help-visible")).toBe("false");
    field.remove();
  });

  it("Ctrl+Z undoes outside text fields and is left to the field inside one", async () => {
    const app = await startApp();
    const [first] = app.atoms.atoms;
    const before = { ...app.atoms.positions.get(first.id)! };
    app.atoms.setPosition(first.id, before.x + 100, before.y);
    expect(app.history.canUndo).toBe(true);

    const field = document.body.appendChild(document.createElement("input"));
    expect(app.key({ key: "z", ctrlKey: true }, field).defaultPrevented).toBe(false);
    expect(app.history.canUndo).toBe(true);

    expect(app.key({ key: "z", ctrlKey: true }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(app.atoms.positions.get(first.id)).toEqual(before));
    expect(app.key({ key: "y", ctrlKey: true }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(app.atoms.positions.get(first.id)?.x).toBe(before.x + 100));
    field.remove();
  });
});

describe("header", () => {
  it("+ twice makes two stored sessions titled New session, the later one active", async () => {
    const app = await startApp();
    await app.testing.fireEvent.click($(".app__new-session")!);
    await app.testing.fireEvent.click($(".app__new-session")!);
    const [later, earlier] = app.sessions.sessions;
    expect([later.title, earlier.title]).toEqual(["New session", "New session"]);
    expect(app.sessions.activeSessionId).toBe(later.id);
    const sorted = app.sessions.sortedSessions.map((s) => s.id);
    expect(sorted.indexOf(later.id)).toBeLessThan(sorted.indexOf(earlier.id));
    await vi.waitFor(async () =>
      expect((await app.db.loadSessions()).filter((s) => s.title === "New session")).toHaveLength(
        2,
      ),
    );
  });

  it("the media switch saves the setting", async () => {
    const app = await startApp();
    await app.testing.fireEvent.click($(".app__media-toggle input")!);
    expect(app.settings.showMedia).toBe(true);
    expect(JSON.parse(localStorage.getItem("tavro_settings")!).showMedia).toBe(true);
  });

  it("undo and redo buttons show in touch mode only, disabled with one snapshot", async () => {
    const app = await startApp({
      storage: { tavro_settings: JSON.stringify({ forceTouch: true }) },
    });
    expect(document.documentElement.hasAttribute("data-touch")).toBe(true);
    expect($<HTMLButtonElement>(".app__undo")?.disabled).toBe(true);
    expect($<HTMLButtonElement>(".app__redo")?.disabled).toBe(true);
    app.settings.forceTouch = false;
    await app.testing.tick();
    expect(document.documentElement.hasAttribute("data-touch")).toBe(false);
    expect($(".app__undo")).toBeNull();
  });

  it("an extension session with atoms hides the input bar and shows the warning under the header", async () => {
    const app = await startApp();
    const demo = app.sessions.activeSession!;
    demo.origin = "extension";
    demo.token_count = 80000;
    await app.testing.tick();
    expect($(".input-bar")).toBeNull();
    expect($(".app__token-warn-banner")?.textContent).toBe("Token budget at 80%+");

    demo.origin = "internal";
    await app.testing.tick();
    expect($(".app__token-warn-banner")).toBeNull();
    expect($(".input-bar")?.textContent).toContain("Token budget at 80%+");
  });
});

describe("page import dialog", () => {
  const page = {
    html: "<h1>Docs</h1><h2>A</h2><p>a</p>",
    source_url: "https://x.org",
    source_title: "Docs",
  };

  it("shows the page title; the backdrop does nothing; Cancel changes nothing", async () => {
    const app = await startApp();
    await app.sendPage(page);
    expect($(".extract-dialog__title")?.textContent).toBe("How to import this page?");
    expect($(".extract-dialog__page-title")?.textContent).toBe("Docs");
    expect($<HTMLInputElement>(".extract-dialog input")?.checked).toBe(true);
    await app.testing.fireEvent.click($(".extract-dialog__backdrop")!);
    expect($(".extract-dialog")).not.toBeNull();
    await app.testing.fireEvent.click($(".extract-dialog__cancel")!);
    expect($(".extract-dialog")).toBeNull();
    expect(app.settings.parserMode).toBe("manual");
    expect(app.sessions.sessions).toHaveLength(1);
  });

  it("a page without title shows no title line", async () => {
    const app = await startApp();
    await app.sendPage({ html: "<p>x</p>", source_url: null });
    expect($(".extract-dialog__title")).not.toBeNull();
    expect($(".extract-dialog__page-title")).toBeNull();
  });

  it("syntactic makes an extension session, hides noise and shows the mode", async () => {
    const app = await startApp();
    await app.sendPage(page);
    await app.testing.fireEvent.click($(".extract-dialog__choice")!);
    expect($(".extract-dialog")).toBeNull();
    await vi.waitFor(() => expect($(".app__mode-label")?.textContent).toBe("mode: syntactic"));
    const session = app.sessions.activeSession!;
    expect(session).toMatchObject({ title: "Docs", origin: "extension", url: "https://x.org" });
    await vi.waitFor(() => expect($(".input-bar")).toBeNull());

    // The next page's box starts as the shown noise flag: now unticked.
    await app.sendPage(page);
    expect($<HTMLInputElement>(".extract-dialog input")?.checked).toBe(false);
  });

  it("semantic with the box unticked shows mode semantic", async () => {
    const app = await startApp({
      storage: { tavro_settings: JSON.stringify({ parserProvider: "ollama" }) },
    });
    const realFetch = globalThis.fetch;
    const sections = JSON.stringify([{ title: "A", raw_content: "a" }]);
    vi.spyOn(globalThis, "fetch").mockImplementation((input, init) =>
      String(input).startsWith("http://localhost:11434/")
        ? Promise.resolve(Response.json({ choices: [{ message: { content: sections } }] }))
        : realFetch(input, init),
    );
    await app.sendPage(page);
    await app.testing.fireEvent.click($(".extract-dialog input")!);
    await app.testing.fireEvent.click(document.querySelectorAll(".extract-dialog__choice")[1]);
    await vi.waitFor(() => expect($(".app__mode-label")?.textContent).toBe("mode: semantic"));
  });

  it("semantic without the parser's key says so in the dialog and imports nothing", async () => {
    const app = await startApp();
    await app.sendPage(page);
    const before = app.sessions.sessions.length;
    await app.testing.fireEvent.click(document.querySelectorAll(".extract-dialog__choice")[1]);
    expect($(".extract-dialog__notice")?.textContent).toBe(
      "The semantic import needs the parser's API key. No Anthropic API key configured. Add it in Settings.",
    );
    expect(app.sessions.sessions).toHaveLength(before);
    expect(app.settings.parserMode).toBe("manual");
    // Syntactic needs no key and goes ahead.
    await app.testing.fireEvent.click($(".extract-dialog__choice")!);
    expect($(".extract-dialog")).toBeNull();
    await app.sendPage(page);
    expect($(".extract-dialog__notice")).toBeNull();
  });
});
