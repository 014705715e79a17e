// @vitest-environment jsdom
// The session panel over fresh stores and a real SQL engine.
import { describe, expect, it, vi } from "vitest";
import { freshStores, makeAtom, makeSession, type Stores } from "../../tests/fakes/stores";
import { setUpViewTests, unmountAfterTest } from "../../tests/fakes/viewTests";

setUpViewTests({ animations: true });

async function openPanel(setup: (stores: Stores) => Promise<void> = async () => undefined) {
  const stores = await freshStores();
  await setup(stores);
  const [svelte, testing, Panel] = await Promise.all([
    import("svelte"),
    import("@testing-library/svelte"),
    import("./HistoryPanel.svelte"),
  ]);
  const onclose = vi.fn();
  testing.render(Panel.default, { open: true, onclose });
  unmountAfterTest(testing.cleanup);
  const settle = async () => {
    for (let i = 0; i < 5; i++) await svelte.tick();
  };
  const entries = () => [...document.querySelectorAll<HTMLElement>(".history-panel__item")];
  const entry = (title: string) =>
    entries().find(
      (e) => e.querySelector(".history-panel__item-title")?.textContent?.trim() === title,
    )!;
  return {
    ...stores,
    ...testing,
    onclose,
    settle,
    entries,
    entry,
    titles: () =>
      entries().map((e) => e.querySelector(".history-panel__item-title")?.textContent?.trim()),
    button: (title: string, label: string) =>
      entry(title).querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!,
  };
}

/** Two stored sessions, "Older" pinned-free and "Newer", the first active with one atom. */
async function twoSessions(stores: Stores): Promise<void> {
  const older = makeSession("s1", { title: "Older", updated_at: 10, query: "what was it" });
  const newer = makeSession("s2", { title: "Newer", updated_at: 20 });
  await stores.db.saveSession(older);
  await stores.db.saveSession(newer);
  await stores.db.saveAtoms([makeAtom("a1", { session_id: "s1", x: 5, y: 6 })]);
  stores.sessions.sessions = [newer, older];
  stores.sessions.setActive("s1");
  stores.atoms.showSession("s1", await stores.db.loadAtoms("s1"));
}

describe("list", () => {
  it("says so when there are no sessions", async () => {
    await openPanel();
    expect(document.querySelector(".history-panel__empty")?.textContent).toBe(
      "No sessions yet. Start writing.",
    );
  });

  it("lists pinned first, then the newest, marks the active one and shows preview and date", async () => {
    const p = await openPanel(twoSessions);
    expect(p.titles()).toEqual(["Newer", "Older"]);
    expect(p.entry("Older").classList.contains("history-panel__item--active")).toBe(true);
    expect(p.entry("Older").querySelector(".history-panel__preview")?.textContent).toBe(
      "what was it",
    );
    expect(p.entry("Newer").querySelector(".history-panel__preview")).toBeNull();
    expect(p.entry("Older").querySelector(".history-panel__date")?.textContent).toMatch(
      /^\d\d \w{3}, \d\d:\d\d$/,
    );

    await p.fireEvent.click(p.button("Older", "Pin"));
    expect(p.titles()).toEqual(["Older", "Newer"]);
    expect(p.button("Older", "Unpin").textContent).toBe("★");
    await p.settle();
    await vi.waitFor(async () =>
      expect((await p.db.loadSessions()).find((s) => s.id === "s1")?.pinned).toBe(true),
    );
  });
});

describe("switching", () => {
  it("a click on the active entry reloads it from the database and closes the panel", async () => {
    const p = await openPanel(twoSessions);
    p.atoms.addAtoms([makeAtom("error-card", { session_id: "s1" })]);
    p.atoms.positions.set("a1", { x: 99, y: 99 });
    await p.fireEvent.click(p.entry("Older"));
    await vi.waitFor(() => expect(p.onclose).toHaveBeenCalledTimes(1));
    expect(p.atoms.atoms.map((a) => a.id)).toEqual(["a1"]);
    expect(p.atoms.positions.get("a1")).toEqual({ x: 5, y: 6 });
  });

  it("a click on an inner button does not switch", async () => {
    const p = await openPanel(twoSessions);
    await p.fireEvent.click(p.button("Newer", "Session info"));
    await p.settle();
    expect(p.sessions.activeSessionId).toBe("s1");
    expect(p.onclose).not.toHaveBeenCalled();
  });
});

describe("renaming", () => {
  it.each([
    ["Enter stores the trimmed text", "  Fresh name  ", "Enter", "Fresh name"],
    ["blanks leave the title", "   ", "Enter", "Older"],
    ["Escape cancels", "Other", "Escape", "Older"],
  ])("%s", async (_, text, key, title) => {
    const p = await openPanel(twoSessions);
    await p.fireEvent.click(p.button("Older", "Rename session"));
    await p.settle();
    const field = document.querySelector<HTMLInputElement>(".history-panel__rename-input")!;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    await p.fireEvent.input(field, { target: { value: text } });
    await p.fireEvent.keyDown(field, { key });
    await p.settle();
    expect(document.querySelector(".history-panel__rename-input")).toBeNull();
    expect(p.sessions.sessions.find((s) => s.id === "s1")?.title).toBe(title);
    expect(p.sessions.activeSessionId).toBe("s1");
    await vi.waitFor(async () =>
      expect((await p.db.loadSessions()).find((s) => s.id === "s1")?.title).toBe(title),
    );
  });

  it("a double-click on the title starts it without switching; losing the focus commits", async () => {
    const p = await openPanel(twoSessions);
    const title = p.entry("Newer").querySelector(".history-panel__item-title")!;
    // The clock is ours, so every timer the clicks left is run, not waited for.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await p.fireEvent.click(title, { detail: 1 });
      await p.fireEvent.click(title, { detail: 2 });
      await p.fireEvent.dblClick(title);
      vi.runOnlyPendingTimers();
    } finally {
      vi.useRealTimers();
    }
    await p.settle();
    const field = document.querySelector<HTMLInputElement>(".history-panel__rename-input")!;
    expect(field).not.toBeNull();
    expect(p.sessions.activeSessionId).toBe("s1");
    expect(p.onclose).not.toHaveBeenCalled();
    await p.fireEvent.input(field, { target: { value: "Renamed" } });
    await p.fireEvent.blur(field);
    expect(p.sessions.sessions.find((s) => s.id === "s2")?.title).toBe("Renamed");
  });

  it("a single click on the title switches once the double-click interval has passed", async () => {
    const p = await openPanel(twoSessions);
    await p.fireEvent.click(p.entry("Newer").querySelector(".history-panel__item-title")!);
    expect(p.sessions.activeSessionId).toBe("s1");
    await vi.waitFor(() => expect(p.onclose).toHaveBeenCalledTimes(1));
    expect(p.sessions.activeSessionId).toBe("s2");
  });
});

describe("deleting and info", () => {
  it("deletes at once from the list and the database; the panel stays open", async () => {
    const p = await openPanel(twoSessions);
    await p.fireEvent.click(p.button("Older", "Delete session"));
    await p.settle();
    expect(p.titles()).toEqual(["Newer"]);
    expect(p.atoms.atoms.filter((a) => a.session_id === "s1")).toEqual([]);
    await vi.waitFor(async () =>
      expect((await p.db.loadSessions()).map((s) => s.id)).toEqual(["s2"]),
    );
    expect(await p.db.loadAtoms("s1")).toEqual([]);
    expect(p.onclose).not.toHaveBeenCalled();
  });

  it("shows origin, URL, query and a parser mode only for records that carry one", async () => {
    const p = await openPanel(async (stores) => {
      stores.sessions.createSession("Page", {
        origin: "extension",
        url: "https://x.org",
        parserMode: "semantic",
      });
      stores.sessions.addExistingSession(makeSession("s9", { title: "Loaded", query: "q?" }));
    });
    const rows = () =>
      [...document.querySelectorAll(".history-panel__meta-row")].map((row) => [
        row.querySelector(".history-panel__meta-label")?.textContent,
        row.children[1]?.textContent?.trim(),
      ]);
    await p.fireEvent.click(p.button("Page", "Session info"));
    expect(document.querySelector(".history-panel__meta-title")?.textContent).toBe("Page");
    expect(rows().slice(0, 3)).toEqual([
      ["Origin", "extension"],
      ["URL", "https://x.org"],
      ["Parser", "semantic"],
    ]);
    await p.fireEvent.click(document.querySelector(".history-panel__meta-close")!);
    await p.settle();
    await vi.waitFor(() => expect(document.querySelector(".history-panel__meta")).toBeNull());

    await p.fireEvent.click(p.button("Loaded", "Session info"));
    expect(rows().map(([label]) => label)).toEqual(["Origin", "Query", "Created"]);
    // The entry's own date form, in local time.
    const created = new Date(2026, 2, 5, 14, 7).getTime();
    p.sessions.addExistingSession(makeSession("s8", { title: "Dated", created_at: created }));
    await p.settle();
    await p.fireEvent.click(p.button("Dated", "Session info"));
    expect(rows().at(-1)).toEqual(["Created", "05 Mar, 14:07"]);
  });
});

describe("import", () => {
  it("a file that is not JSON is logged, changes nothing and leaves the panel open", async () => {
    const p = await openPanel(twoSessions);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    p.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/x.tavro.json");
    p.run.bridge.handlers.set("plugin:fs|read_text_file", () => "not json");
    const button = document.querySelector<HTMLButtonElement>(".history-panel__import")!;
    await p.fireEvent.click(button);
    await vi.waitFor(() => expect(button.textContent).toBe("↑"));
    expect(errors).toHaveBeenCalledWith(
      "[tavro:io] importSession",
      expect.objectContaining({ message: "Invalid Tavro file: not valid JSON" }),
    );
    expect(p.sessions.sessions).toHaveLength(2);
    expect(p.onclose).not.toHaveBeenCalled();
    const shown = () => document.querySelector(".history-panel__import-error")?.textContent;
    expect(shown()).toBe("Invalid Tavro file: not valid JSON");
    await p.fireEvent.click(p.button("Older", "Session info"));
    expect(shown()).toBeUndefined();
  });

  it("shows … and is disabled while importing; a cancelled dialog changes nothing", async () => {
    const p = await openPanel(twoSessions);
    let answer: (path: string | null) => void = () => undefined;
    p.run.bridge.handlers.set("plugin:dialog|open", () => new Promise((r) => (answer = r)));
    const button = document.querySelector<HTMLButtonElement>(".history-panel__import")!;
    await p.fireEvent.click(button);
    expect(button.textContent).toBe("…");
    expect(button.disabled).toBe(true);
    answer(null);
    await vi.waitFor(() => expect(button.textContent).toBe("↑"));
    expect(button.disabled).toBe(false);
    expect(p.sessions.sessions).toHaveLength(2);
    expect(p.onclose).not.toHaveBeenCalled();
  });

  it("an exported session comes back as a new active session and the panel closes", async () => {
    const p = await openPanel(twoSessions);
    let written = "";
    p.run.bridge.handlers.set("plugin:dialog|save", () => "/tmp/out.tavro.json");
    p.run.bridge.handlers.set("plugin:fs|write_text_file", (args) => {
      written = String(args.contents);
      return null;
    });
    await p.fireEvent.click(p.button("Older", "Export session"));
    await vi.waitFor(() => expect(written).not.toBe(""));
    p.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/out.tavro.json");
    p.run.bridge.handlers.set("plugin:fs|read_text_file", () => written);
    await p.fireEvent.click(document.querySelector(".history-panel__import")!);
    await vi.waitFor(() => expect(p.onclose).toHaveBeenCalledTimes(1));
    const active = p.sessions.activeSession!;
    expect(active.id).not.toBe("s1");
    expect(active.title).toBe("Older");
    expect(p.sessions.sortedSessions[0].id).toBe(active.id);
  });
});
