import { beforeAll, describe, expect, it, vi } from "vitest";
import {
  freshStores,
  makeAtom,
  makeSession,
  seedSession,
  type Stores,
} from "../tests/fakes/stores";
import { warmUp } from "../tests/fakes/session";

beforeAll(warmUp, 60_000);

async function twoSessions() {
  const stores = await freshStores();
  await stores.db.saveSession(makeSession("s2"));
  await stores.db.saveAtoms([
    makeAtom("b1", { session_id: "s2", x: 7, y: 8 }),
    makeAtom("b2", { session_id: "s2" }),
  ]);
  await stores.db.saveSkiaLink({ id: "l", from_id: "b1", to_id: "b2", session_id: "s2" });
  stores.sessions.addExistingSession(makeSession("s2"));
  await seedSession(stores, [makeAtom("a1", { x: 0, y: 0 })]);
  return stores;
}

describe("switching", () => {
  it("replaces what memory holds of the session by what is stored", async () => {
    const stores = await twoSessions();
    stores.atoms.addAtoms([makeAtom("error-card", { session_id: "s2" })]);
    await stores.actions.switchSession("s2");
    expect(stores.sessions.activeSessionId).toBe("s2");
    expect(stores.atoms.atoms.filter((a) => a.session_id === "s2").map((a) => a.id)).toEqual([
      "b1",
      "b2",
    ]);
    expect(stores.atoms.positions.get("b1")).toEqual({ x: 7, y: 8 });
    expect(stores.skia.sessionLinks.map((l) => l.id)).toEqual(["l"]);
    // The history starts afresh from the state as read.
    expect(stores.history.sessionId).toBe("s2");
    expect(stores.history._stack).toHaveLength(1);
    expect(stores.history.canUndo).toBe(false);
  });

  it("a new session made while the switch reads keeps the history; the read atoms stay", async () => {
    const stores = await twoSessions();
    const switching = stores.actions.switchSession("s2");
    const shown = stores.actions.startNewSession("New session", { origin: "internal" });
    await switching;
    expect(stores.sessions.activeSessionId).toBe(shown.id);
    expect(stores.history.sessionId).toBe(shown.id);
    expect(stores.atoms.atoms.filter((a) => a.session_id === "s2")).toHaveLength(2);
  });
});

describe("switching back to a session memory holds", () => {
  const stored = [
    makeAtom("b1", { session_id: "s2", x: 7, y: 8 }),
    makeAtom("b2", { session_id: "s2", parent_id: "b1", depth: 1, x: 7, y: 90 }),
    makeAtom("b3", { session_id: "s2", parent_id: "b1", depth: 1, x: 300, y: 90 }),
  ];
  // What stays the same object: the session's list and the positions, or the
  // records but those replaced; nothing when the session is read whole.
  type Kept = { list: true; places: boolean } | { replaced: string[] } | "nothing";
  // Each change is made while another session is shown, then the session is shown again.
  const cases: [string, (stores: Stores) => unknown, Kept][] = [
    ["nothing differs", () => {}, { list: true, places: true }],
    [
      "a card moved and stored",
      (s) => s.atoms.setPosition("b2", 50, 60),
      { list: true, places: true },
    ],
    [
      "a place changed in the database",
      (s) => s.db.saveAtomPosition("b3", 99, 98),
      { list: true, places: false },
    ],
    [
      "a title changed in the database",
      (s) => s.db.saveAtoms([{ ...stored[1], title: "Elsewhere" }]),
      { replaced: ["b2"] },
    ],
    [
      "a mark held in memory only",
      (s) => s.atoms.patchAtom("b1", { relevant: true }),
      { replaced: ["b1"] },
    ],
    [
      "an atom only memory holds",
      (s) => s.atoms.addAtoms([makeAtom("extra", { session_id: "s2" })]),
      "nothing",
    ],
    [
      "an atom only the database holds",
      (s) => s.db.saveAtoms([makeAtom("new", { session_id: "s2", x: 1, y: 2 })]),
      "nothing",
    ],
    [
      "a stored atom without a place",
      (s) => s.db.saveAtoms([makeAtom("unplaced", { session_id: "s2" })]),
      "nothing",
    ],
    [
      "the stored order differs",
      (s) => s.db.saveAtoms([{ ...stored[0], timestamp: 9e12 }]),
      "nothing",
    ],
  ];

  it.each(cases)(
    "%s: ends as a fresh read, keeping what reads back alike",
    async (_, change, kept) => {
      const stores = await freshStores();
      await stores.db.saveSession(makeSession("s2"));
      await stores.db.saveAtoms(stored);
      stores.sessions.addExistingSession(makeSession("s2"));
      await seedSession(stores, [makeAtom("a1", { x: 0, y: 0 })]);
      await stores.actions.switchSession("s2");
      const list = stores.atoms.atomsOfSession("s2");
      await stores.actions.switchSession("s1");
      await change(stores);
      await stores.settle();
      const positions = stores.atoms.positions.frozen;
      await stores.actions.switchSession("s2");

      const { atoms, history } = stores;
      const fresh = new (atoms.constructor as new () => typeof atoms)();
      fresh.addAtoms(await stores.db.loadAtoms("s2"));
      expect(atoms.withPositions(atoms.atomsOfSession("s2"))).toEqual(
        fresh.withPositions(fresh.atomsOfSession("s2")),
      );
      expect(atoms.atoms.filter((a) => a.session_id === "s2")).toEqual(atoms.atomsOfSession("s2"));
      if (kept === "nothing" || "replaced" in kept)
        expect(atoms.atomsOfSession("s2")).not.toBe(list);
      else {
        expect(atoms.atomsOfSession("s2")).toBe(list);
        expect(atoms.positions.frozen === positions).toBe(kept.places);
      }
      if (kept !== "nothing" && "replaced" in kept)
        for (const atom of list)
          if (!kept.replaced.includes(atom.id)) expect(atoms.find(atom.id)).toBe(atom);
          else expect(atoms.find(atom.id)).not.toBe(atom);
      // The history starts afresh from the state as read, whatever was kept.
      expect(history.sessionId).toBe("s2");
      expect(history._stack).toHaveLength(1);
      expect(history._stack[0].atoms).toBe(atoms.atoms);
      expect(history._stack[0].positions).toBe(atoms.positions.frozen);
    },
  );
});

describe("storing", () => {
  it("writes the record as memory holds it; a failed write is logged under its tag and answers false", async () => {
    const stores = await twoSessions();
    stores.sessions.renameSession("s2", "Renamed");
    expect(await stores.actions.storeSession("s2")).toBe(true);
    expect((await stores.db.loadSessions()).find((s) => s.id === "s2")?.title).toBe("Renamed");
    expect(await stores.actions.storeSession("unknown")).toBe(true);

    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    stores.run.sql.failWhen((q) => q.startsWith("INSERT INTO sessions"), "locked");
    expect(await stores.actions.storeSession("s2", "[tavro:db] newSession")).toBe(false);
    expect(errors).toHaveBeenCalledWith("[tavro:db] newSession", "locked");
    errors.mockRestore();
  });
});

describe("deleting", () => {
  it("deleting the active session loads the one that becomes active", async () => {
    const stores = await twoSessions();
    expect(stores.sessions.activeSessionId).toBe("s1");
    await stores.actions.removeSession("s1");
    expect(stores.sessions.activeSessionId).toBe("s2");
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual(["b1", "b2"]);
    expect(stores.skia.sessionLinks.map((l) => l.id)).toEqual(["l"]);
    await stores.settle();
    expect(await stores.db.loadAtoms("s1")).toEqual([]);
    expect((await stores.db.loadSessions()).map((s) => s.id)).toEqual(["s2"]);
  });

  it("deleting another session leaves the active one as it is", async () => {
    const stores = await twoSessions();
    await stores.actions.removeSession("s2");
    expect(stores.sessions.activeSessionId).toBe("s1");
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual(["a1"]);
    await stores.settle();
    expect(await stores.db.loadSkiaLinks("s2")).toEqual([]);
    expect(await stores.db.loadAtoms("s2")).toEqual([]);
  });
});

describe("export and import", () => {
  it("round trip: a second session with the same content under new ids, unpinned, stored", async () => {
    const stores = await freshStores();
    await seedSession(stores, [
      makeAtom("r", { x: 1, y: 2, color: "#aabbcc", title: "Root" }),
      makeAtom("c", { parent_id: "r", depth: 1, x: 3.5, y: 4, raw_content: "raw" }),
    ]);
    const pinned = makeSession("s1", { pinned: true, title: "Plans: Q3" });
    await stores.db.saveSession(pinned);
    stores.sessions.sessions[0].title = "Plans: Q3";
    await stores.db.saveSkiaLink({
      id: "l",
      from_id: "r",
      to_id: "c",
      session_id: "s1",
      note: "see",
    });
    let written = "";
    let proposed: unknown;
    stores.run.bridge.handlers.set("plugin:dialog|save", (args) => {
      proposed = args;
      return "/tmp/out.tavro.json";
    });
    stores.run.bridge.handlers.set("plugin:fs|write_text_file", (args) => {
      written = String(args.contents);
      return null;
    });
    await stores.actions.exportSession("s1");
    expect(proposed).toEqual({
      defaultPath: "plans__q3.tavro.json",
      filters: [{ name: "Tavro Session", extensions: ["json"] }],
    });

    stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/out.tavro.json");
    stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => written);
    const before = Date.now();
    expect(await stores.actions.importSession()).toBe(true);
    const id = stores.sessions.activeSessionId!;
    expect(id).not.toBe("s1");
    const [imported] = (await stores.db.loadSessions()).filter((s) => s.id === id);
    expect(imported).toMatchObject({ title: "Plans: Q3", pinned: false });
    expect(imported.created_at).toBeGreaterThanOrEqual(before);
    expect(imported.updated_at).toBe(imported.created_at);
    const atoms = await stores.db.loadAtoms(id);
    expect(atoms.map((a) => [a.title, a.x, a.y, a.color, a.raw_content])).toEqual([
      ["Root", 1, 2, "#aabbcc", ""],
      ["c", 3.5, 4, undefined, "raw"],
    ]);
    expect(atoms[1].parent_id).toBe(atoms[0].id);
    expect(atoms.map((a) => a.id)).not.toContain("r");
    const links = await stores.db.loadSkiaLinks(id);
    expect(links).toEqual([
      {
        id: expect.any(String),
        from_id: atoms[0].id,
        to_id: atoms[1].id,
        session_id: id,
        note: "see",
      },
    ]);
    expect(stores.skia.sessionLinks).toHaveLength(1);
    expect((await stores.db.loadAtoms("s1")).map((a) => a.id)).toEqual(["r", "c"]);
  });

  it("a cancelled dialog does nothing", async () => {
    const stores = await freshStores();
    stores.run.bridge.handlers.set("plugin:dialog|open", () => null);
    expect(await stores.actions.importSession()).toBe(false);
    expect(stores.sessions.sessions).toEqual([]);
  });

  it("a file that fails to store is stored not at all and kept nowhere in memory", async () => {
    const stores = await freshStores();
    await seedSession(stores, [makeAtom("r")]);
    const text = JSON.stringify({
      version: 1,
      session: makeSession("file", { title: "From file" }),
      atoms: [makeAtom("x", { session_id: "file" }), makeAtom("y", { session_id: "file" })],
      skiaLinks: [{ id: "l", from_id: "x", to_id: "y", session_id: "file" }],
    });
    stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/in.tavro.json");
    stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => text);
    // The last statement of the import fails, after the session row and the atoms.
    stores.run.sql.failWhen(
      (query) => query.includes("INTO skia_links"),
      "database or disk is full",
    );
    await expect(stores.actions.importSession()).rejects.toBe("database or disk is full");
    expect((await stores.db.loadSessions()).map((s) => s.id)).toEqual(["s1"]);
    expect(stores.run.sql.raw("SELECT count(*) AS n FROM atoms")).toEqual([{ n: 1 }]);
    expect(stores.sessions.sessions.map((s) => s.id)).toEqual(["s1"]);
    expect(stores.sessions.activeSessionId).toBe("s1");
    expect(stores.atoms.atoms.map((a) => a.id)).toEqual(["r"]);

    stores.run.sql.failWhen(null);
    expect(await stores.actions.importSession()).toBe(true);
    const id = stores.sessions.activeSessionId!;
    expect(await stores.db.loadAtoms(id)).toHaveLength(2);
    expect(await stores.db.loadSkiaLinks(id)).toHaveLength(1);
  });

  it("an invalid file imports nothing and fails with its message", async () => {
    const stores = await freshStores();
    stores.run.bridge.handlers.set("plugin:dialog|open", () => "/tmp/x");
    stores.run.bridge.handlers.set("plugin:fs|read_text_file", () => "not json");
    await expect(stores.actions.importSession()).rejects.toThrow(
      "Invalid Tavro file: not valid JSON",
    );
    expect(stores.sessions.sessions).toEqual([]);
    expect(stores.atoms.atoms).toEqual([]);
  });
});
