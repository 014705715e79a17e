// The import of a page handed over by the extension, over fresh stores and a real SQL engine.
import { beforeAll, describe, expect, it } from "vitest";
import type { ExtractPayload } from "../services/types";
import { warmUp } from "../tests/fakes/session";
import { freshStores, makeAtom, makeSession, seedSession } from "../tests/fakes/stores";
import type { AppValues } from "../views/app/appValues";

beforeAll(warmUp, 60_000);

const HTML =
  "<h1>Guide</h1><p>Intro text.</p><h2>Install</h2><p>Run it.</p><h2>Use</h2><p>Click.</p>";

function page(extra: Partial<ExtractPayload> = {}): ExtractPayload {
  return { html: HTML, source_url: "https://example.org/guide", source_title: "Guide", ...extra };
}

async function importStores() {
  const stores = await freshStores();
  const [extract, settingsModule] = await Promise.all([
    import("./extractImport"),
    import("../stores/settings.svelte"),
  ]);
  const values: AppValues = { includeNoise: true, isLoading: false, isInputThinking: false };
  return { ...stores, extract, settings: settingsModule.settings, values };
}

describe("syntactic import", () => {
  it("takes over an empty active session, keeping its place, and stores it with the atoms", async () => {
    const s = await importStores();
    s.sessions.addExistingSession(makeSession("old", { updated_at: 5 }));
    s.sessions.addExistingSession(makeSession("empty", { updated_at: 3, query: "kept" }));
    await s.extract.importPage(page(), "syntactic", false, s.values);

    expect(s.sessions.sessions.map((r) => r.id)).toEqual(["empty", "old"]);
    const record = s.sessions.activeSession!;
    expect(record).toMatchObject({
      id: "empty",
      title: "Guide",
      origin: "extension",
      url: "https://example.org/guide",
      parserMode: "syntactic",
      updated_at: 3,
      query: "kept",
    });
    expect(s.values).toMatchObject({ includeNoise: false, isLoading: false });
    expect(s.settings.parserMode).toBe("syntactic");
    const [root, ...children] = s.atoms.atoms;
    expect(root).toMatchObject({ title: "Guide", parent_id: null, session_id: "empty" });
    expect(children.length).toBeGreaterThan(0);
    expect(record.subtitle).toBe("Guide");

    await s.settle();
    const stored = await s.db.loadSessions();
    expect(stored.find((r) => r.id === "empty")).toMatchObject({
      origin: "extension",
      title: "Guide",
    });
    expect((await s.db.loadAtoms("empty")).map((a) => a.id)).toEqual(
      s.atoms.atoms.map((a) => a.id),
    );
  });

  it("makes a new active session when the active one has atoms; the earlier keeps them", async () => {
    const s = await importStores();
    await seedSession(s, [makeAtom("a1")]);
    s.sessions.addExistingSession(makeSession("pinned", { pinned: true }));
    s.sessions.setActive("s1");
    await s.extract.importPage(
      page({ source_title: null, source_url: null }),
      "syntactic",
      false,
      s.values,
    );

    const record = s.sessions.activeSession!;
    expect(record.id).not.toBe("s1");
    expect(record).toMatchObject({ title: "Extracted page", origin: "extension", url: null });
    expect(s.sessions.sortedSessions.map((r) => r.id)).toEqual(["pinned", record.id, "s1"]);
    expect(s.atoms.atoms.filter((a) => a.session_id === "s1").map((a) => a.id)).toEqual(["a1"]);
    expect(
      s.atoms.atoms.find((a) => a.session_id === record.id && a.parent_id === null)?.title,
    ).toBe("Extracted page");
  });

  it("cuts a long source title to 50 units for the session, the root keeps it whole", async () => {
    const s = await importStores();
    const title = "T".repeat(80);
    await s.extract.importPage(page({ source_title: title }), "syntactic", false, s.values);
    expect(s.sessions.activeSession!.title).toBe("T".repeat(50));
    expect(s.atoms.atoms[0].title).toBe(title);
  });

  it("records no step: the history starts afresh with the page, and its first step undoes to it", async () => {
    const s = await importStores();
    await seedSession(s, [makeAtom("a1", { x: 0, y: 0 })]);
    s.atoms.setPosition("a1", 50, 50);
    await s.extract.importPage(page(), "syntactic", false, s.values);
    const sessionId = s.sessions.activeSessionId!;
    expect(s.history.sessionId).toBe(sessionId);
    expect(s.history.canUndo).toBe(false);
    const imported = s.atoms.atoms.filter((a) => a.session_id === sessionId);
    expect(imported.length).toBeGreaterThan(0);

    const [first] = imported;
    const at = s.atoms.positions.get(first.id)!;
    s.atoms.setPosition(first.id, at.x + 400, at.y);
    await s.atoms.applySnapshot(s.history.travel(-1)!);
    expect(s.history.canUndo).toBe(false);
    expect(s.atoms.positions.get(first.id)).toEqual(at);
    // The step before the import, in the other session, is out of reach.
    expect(s.atoms.positions.get("a1")).toEqual({ x: 50, y: 50 });
    await s.settle();
    expect((await s.db.loadAtoms(sessionId)).map((a) => a.id).sort()).toEqual(
      imported.map((a) => a.id).sort(),
    );
  });
});

describe("a page that lands after the user moved on", () => {
  it("goes into its session, and the history stays with the session shown", async () => {
    const s = await importStores();
    s.sessions.addExistingSession(makeSession("empty"));
    await s.db.saveSession(makeSession("empty"));
    const importing = s.extract.importPage(page(), "syntactic", false, s.values);
    // "+" pressed while the page is being parsed.
    const shown = s.actions.startNewSession("New session", { origin: "internal" });
    await s.db.saveSession(shown);
    await importing;
    expect(s.history.sessionId).toBe(shown.id);
    await s.settle();
    expect((await s.db.loadAtoms("empty")).length).toBeGreaterThan(0);

    const kept = await s.atoms.createIndependentAtom(shown.id, "Kept", "");
    const shell = await import("./shellActions");
    await shell.undo();
    expect(s.atoms.find(kept.id)).toBeUndefined();
    expect(s.atoms.atoms.some((a) => a.session_id === "empty")).toBe(true);
  });
});

describe("semantic import", () => {
  it.each([true, false])("keeps the noise choice %s as the shown noise flag", async (noise) => {
    const s = await importStores();
    await s.extract.importPage(page(), "semantic", noise, s.values);
    expect(s.values.includeNoise).toBe(noise);
    expect(s.settings.parserMode).toBe("semantic");
    expect(s.sessions.activeSession!.parserMode).toBe("semantic");
    // Without a key the model pass falls back; the page still becomes atoms.
    expect(s.atoms.atoms.length).toBeGreaterThan(0);
    expect(s.values.isLoading).toBe(false);
  });
});
