import { readFileSync, existsSync } from "node:fs";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { restartRun, startRun, type TestRun, warmUp } from "../../tests/fakes/session";
import { databaseFromScript, runSqlContract, type SqlContract } from "../../tests/fakes/sqlPlugin";
import { atomWith } from "../fixtures/atoms";
import type { Atom, Session } from "../types";

beforeAll(warmUp, 60_000);

type Layer = typeof import("./database");

async function layer(): Promise<Layer> {
  return import("./database");
}

function session(id: string, extra: Partial<Session> = {}): Session {
  return {
    id,
    title: `Session ${id}`,
    created_at: 100,
    updated_at: 200,
    pinned: false,
    token_count: 0,
    origin: "internal",
    ...extra,
  };
}

function atom(id: string, sessionId: string, extra: Partial<Atom> = {}): Atom {
  return atomWith({ id, title: `Atom ${id}`, session_id: sessionId, timestamp: 1, ...extra });
}

function placeholders(query: string): number[] {
  return [...query.matchAll(/\$(\d+)/g)].map((m) => Number(m[1]));
}

const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);

async function withSession(run: TestRun, id = "s1"): Promise<Layer> {
  const db = await layer();
  await db.saveSession(session(id));
  run.sql.calls.length = 0;
  return db;
}

describe("chunked writes", () => {
  it("saves 41 atoms as 40 groups numbered 1–520, then one numbered 1–13", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveAtoms(range(1, 41).map((i) => atom(`a${i}`, "s1", { timestamp: i })));
    const statements = run.sql.executed();
    expect(statements).toHaveLength(2);
    expect(placeholders(statements[0].query)).toEqual(range(1, 520));
    expect(placeholders(statements[1].query)).toEqual(range(1, 13));
    expect(statements[0].values).toHaveLength(520);
    expect(statements[1].values).toHaveLength(13);
    expect(statements[1].query).toBe(
      "INSERT OR REPLACE INTO atoms (id, title, body, parent_id, session_id, timestamp, noise, depth, raw_content, children_parsed, x, y, color)\n" +
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)",
    );
    expect((await db.loadAtoms("s1")).map((a) => a.id)).toEqual(range(1, 41).map((i) => `a${i}`));
  });

  it.each([
    [1001, [500, 500, 1]],
    [500, [500]],
    [1, [1]],
    [0, []],
  ])("deletes %i ids in statements of %j", async (count, sizes) => {
    const run = await startRun();
    const db = await withSession(run);
    await db.deleteAtoms(range(1, count).map((i) => `a${i}`));
    const statements = run.sql.executed();
    expect(statements.map((s) => placeholders(s.query).length)).toEqual(sizes);
    for (const s of statements) expect(placeholders(s.query)).toEqual(range(1, s.values.length));
  });

  it("sends nothing at all for empty lists", async () => {
    const run = await startRun();
    const db = await layer();
    await db.saveAtoms([]);
    await db.deleteAtoms([]);
    expect(run.sql.calls).toEqual([]);
  });

  it("binds an atom's values in column order with their defaults", async () => {
    const run = await startRun();
    const db = await withSession(run);
    const bare = { id: "a", session_id: "s1", timestamp: 5 } as Atom;
    await db.saveAtoms([
      bare,
      atom("b", "s1", {
        noise: true,
        children_parsed: true,
        x: 1.5,
        y: -2,
        color: "#aabbcc",
        depth: 2,
        parent_id: "a",
      }),
    ]);
    expect(run.sql.executed()[0].values).toEqual([
      ...["a", "", "", null, "s1", 5, 0, 0, "", 0, null, null, null],
      ...["b", "Atom b", "", "a", "s1", 1, 1, 2, "", 1, 1.5, -2, "#aabbcc"],
    ]);
  });

  it("sends every chunk of a save in one batch, so a failing chunk stores none of it", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveAtoms([atom("kept", "s1", { title: "before" })]);
    const atoms = range(1, 100).map((i) => atom(`a${i}`, "s1", { timestamp: i }));
    atoms[0] = atom("kept", "s1", { title: "after" });
    atoms[50] = atom("a51", "missing-session");
    run.sql.calls.length = 0;
    await expect(db.saveAtoms(atoms)).rejects.toMatch(/FOREIGN KEY/);
    expect(run.sql.calls.map((call) => call.cmd)).toEqual(["plugin:sql|batch"]);
    expect(run.sql.executed()).toHaveLength(3);
    expect(await db.loadAtoms("s1")).toMatchObject([{ id: "kept", title: "before" }]);
  });
});

describe("migration", () => {
  const oldDatabase = () =>
    databaseFromScript(readFileSync(new URL("./fixtures/old-schema.sql", import.meta.url), "utf8"));

  function alterOutcomes(run: TestRun) {
    return run.sql.calls
      .filter((c) => c.cmd === "plugin:sql|execute" && String(c.args.query).startsWith("ALTER"))
      .map((c) => ({ query: String(c.args.query), ok: c.error === undefined }));
  }

  it("adds exactly subtitle and color to a new database", async () => {
    const run = await startRun();
    const db = await layer();
    await db.getDatabase();
    const added = alterOutcomes(run)
      .filter((o) => o.ok)
      .map((o) => o.query);
    expect(added).toEqual([
      "ALTER TABLE sessions ADD COLUMN subtitle TEXT",
      "ALTER TABLE atoms ADD COLUMN color TEXT",
    ]);
    expect(alterOutcomes(run)).toHaveLength(2);
  });

  it("tries no column addition on a database that has every column", async () => {
    const run = await startRun();
    await (await layer()).getDatabase();
    const before = alterOutcomes(run).length;
    restartRun(run);
    await (await layer()).getDatabase();
    expect(alterOutcomes(run).slice(before)).toEqual([]);
  });

  it("reads an old database back with the new columns' defaults", async () => {
    await startRun({ bytes: await oldDatabase() });
    const db = await layer();
    expect(await db.loadAtoms("s-old")).toEqual([
      atom("a-root", "s-old", { title: "Root", body: "root body", timestamp: 10 }),
      atom("a-child", "s-old", {
        title: "Child",
        body: "child body",
        timestamp: 11,
        parent_id: "a-root",
        noise: true,
      }),
    ]);
    expect(await db.loadSessions()).toEqual([
      {
        ...session("s-old", {
          title: "Old notes",
          created_at: 1000,
          updated_at: 2000,
          token_count: 15,
        }),
        query: null,
        url: null,
        subtitle: null,
      },
    ]);
    expect(await db.loadSkiaLinks("s-old")).toEqual([
      { id: "l-1", from_id: "a-root", to_id: "a-child", session_id: "s-old" },
    ]);
  });

  it("reports a failure of a table creation, once", async () => {
    // An old database: it lacks the columns, so every addition is tried.
    const run = await startRun({ bytes: await oldDatabase() });
    run.sql.failWhen((q) => q.startsWith("CREATE TABLE IF NOT EXISTS atoms"), "database is locked");
    const db = await layer();
    const first = Promise.allSettled([db.getDatabase(), db.loadSessions()]);
    expect((await first).map((r) => r.status)).toEqual(["rejected", "rejected"]);
    await expect(db.getDatabase()).resolves.toBeDefined();
    run.sql.failWhen(null);
    const creates = run.sql
      .executed()
      .filter((s) => s.query.startsWith("CREATE TABLE IF NOT EXISTS sessions"));
    expect(creates).toHaveLength(1);
    expect(run.sql.calls.filter((c) => c.cmd === "plugin:sql|load")).toHaveLength(1);
  });

  it.each([
    ["sessions.subtitle", "ALTER TABLE sessions ADD COLUMN subtitle"],
    ["sessions.url", "ALTER TABLE sessions ADD COLUMN url"],
    ["the links' note", "ALTER TABLE skia_links"],
  ])("a failed addition of %s is logged and every other one still runs", async (_, failing) => {
    const run = await startRun({ bytes: await oldDatabase() });
    run.sql.failWhen((q) => q.startsWith(failing), "disk I/O error");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const db = await layer();
    await expect(db.getDatabase()).resolves.toBeDefined();
    run.sql.failWhen(null);
    const tried = alterOutcomes(run);
    expect(tried.map((o) => o.query)).toEqual([
      ...db.COLUMN_ADDITIONS,
      "ALTER TABLE skia_links ADD COLUMN note TEXT",
    ]);
    expect(tried.filter((o) => !o.ok).map((o) => o.query)).toEqual([
      tried.find((o) => o.query.startsWith(failing))!.query,
    ]);
    expect(logged).toHaveBeenCalledWith(
      "[tavro:db] runMigrations",
      expect.stringContaining(failing),
      "disk I/O error",
    );
    // The columns added after the failed one are there: a coloured atom stores.
    await db.saveAtoms([atom("c", "s-old", { color: "#112233" })]);
    expect((await db.loadAtoms("s-old")).find((a) => a.id === "c")?.color).toBe("#112233");
    logged.mockRestore();
  });

  it("reads a session's atoms by an index, on a new database and on an old one", async () => {
    for (const bytes of [undefined, await oldDatabase()]) {
      const run = await startRun({ bytes });
      await (await layer()).getDatabase();
      const plan = run.sql
        .raw("EXPLAIN QUERY PLAN SELECT * FROM atoms WHERE session_id = 's' ORDER BY timestamp ASC")
        .map((row) => String(row.detail));
      expect(plan).toEqual([expect.stringContaining("USING INDEX atoms_by_session")]);
    }
  });

  it("logs a failed index creation and opens the database all the same", async () => {
    const run = await startRun({ bytes: await oldDatabase() });
    run.sql.failWhen((q) => q.startsWith("CREATE INDEX"), "disk I/O error");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const db = await layer();
    await expect(db.getDatabase()).resolves.toBeDefined();
    run.sql.failWhen(null);
    expect(logged).toHaveBeenCalledWith(
      "[tavro:db] runMigrations",
      expect.stringContaining("CREATE INDEX"),
      "disk I/O error",
    );
    expect(await db.loadAtoms("s-old")).toHaveLength(2);
    logged.mockRestore();
  });

  it("ignores a failure of the demonstration clean-up, which then removes nothing", async () => {
    let run = await startRun();
    await (await layer()).seedDemoSession();
    run = restartRun(run);
    run.sql.failWhen((q) => q.startsWith("DELETE FROM atoms WHERE session_id = 'demo'"), "boom");
    const db = await layer();
    await expect(db.getDatabase()).resolves.toBeDefined();
    run.sql.failWhen(null);
    expect(run.sql.raw("SELECT id FROM sessions")).toEqual([{ id: "demo" }]);
    expect(await db.loadAtoms("demo")).toHaveLength(db.DEMO_ATOMS.length);
  });
});

describe("getDatabase", () => {
  it("shares the first open between early callers", async () => {
    const run = await startRun();
    const db = await layer();
    const [a, b] = await Promise.all([db.getDatabase(), db.getDatabase()]);
    expect(a).toBe(b);
    expect(await db.getDatabase()).toBe(a);
    expect(run.sql.calls.filter((c) => c.cmd === "plugin:sql|load")).toHaveLength(1);
    expect(run.sql.calls[0].args).toEqual({ db: "sqlite:tavro.db" });
  });

  it("tries again after a failed load", async () => {
    const run = await startRun();
    run.sql.failNextLoad("unable to open database file");
    const db = await layer();
    await expect(db.loadSessions()).rejects.toBe("unable to open database file");
    await expect(db.loadSessions()).resolves.toEqual([]);
    expect(run.sql.calls.filter((c) => c.cmd === "plugin:sql|load")).toHaveLength(2);
  });
});

describe("sessions and atoms", () => {
  it("saving an existing session updates it and keeps its atoms", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveAtoms([atom("a1", "s1"), atom("a2", "s1")]);
    await db.saveSession(
      session("s1", { title: "Renamed", pinned: true, token_count: 42, subtitle: "Sub" }),
    );
    expect((await db.loadAtoms("s1")).map((a) => a.id)).toEqual(["a1", "a2"]);
    expect((await db.loadSessions())[0]).toMatchObject({
      title: "Renamed",
      pinned: true,
      token_count: 42,
      subtitle: "Sub",
    });
  });

  it("stores nothing of an atom whose session is missing", async () => {
    await startRun();
    const db = await layer();
    await expect(db.saveAtoms([atom("a1", "nowhere")])).rejects.toMatch(
      /FOREIGN KEY constraint failed/,
    );
    expect(await db.loadAtoms("nowhere")).toEqual([]);
  });

  it("sorts sessions pinned first, then newest, and reads pinned 2 as not pinned", async () => {
    const run = await startRun();
    const db = await layer();
    await db.saveSession(session("old-pinned", { pinned: true, updated_at: 1 }));
    await db.saveSession(session("new", { updated_at: 50 }));
    await db.saveSession(session("odd", { updated_at: 40 }));
    await db.saveSession(session("new-pinned", { pinned: true, updated_at: 9 }));
    run.sql.raw("UPDATE sessions SET pinned = 2 WHERE id = 'odd'");
    const loaded = await db.loadSessions();
    expect(loaded.map((s) => s.id)).toEqual(["odd", "new-pinned", "old-pinned", "new"]);
    expect(loaded[0].pinned).toBe(false);
  });

  it("reads NULL positions and colours as absent, and keeps fractional positions", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveAtoms([
      atom("a1", "s1"),
      atom("a2", "s1", { x: 10.25, y: -3, color: "rgba(1,2,3,0.50)" }),
    ]);
    await db.saveAtomPosition("a1", 7.5, 8);
    await db.saveAtomColor("a2", null);
    await db.markChildrenParsed("a2");
    const [a1, a2] = await db.loadAtoms("s1");
    expect(a1).toMatchObject({ x: 7.5, y: 8 });
    expect("color" in a1).toBe(false);
    expect(a2).toMatchObject({ x: 10.25, y: -3, children_parsed: true });
    expect("color" in a2).toBe(false);
  });

  it("deleting a session removes its row, atoms and links in one batch, or nothing", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveAtoms([atom("a1", "s1"), atom("a2", "s1")]);
    await db.saveSkiaLink({ id: "l1", from_id: "a1", to_id: "a2", session_id: "s1" });
    run.sql.failWhen((query) => query.startsWith("DELETE FROM sessions"), "disk I/O error");
    await expect(db.deleteSession("s1")).rejects.toBe("disk I/O error");
    run.sql.failWhen(null);
    expect(await db.loadAtoms("s1")).toHaveLength(2);
    expect(await db.loadSkiaLinks("s1")).toHaveLength(1);

    await db.deleteSession("s1");
    expect(await db.loadSessions()).toEqual([]);
    expect(await db.loadAtoms("s1")).toEqual([]);
    expect(await db.loadSkiaLinks("s1")).toEqual([]);
  });

  it("stores an empty note as NULL and reads the link back without one", async () => {
    const run = await startRun();
    const db = await withSession(run);
    await db.saveSkiaLink({ id: "l1", from_id: "a", to_id: "b", session_id: "s1", note: "why" });
    await db.updateSkiaLinkNote("l1", "");
    expect(run.sql.raw("SELECT note FROM skia_links")).toEqual([{ note: null }]);
    expect(await db.loadSkiaLinks("s1")).toEqual([
      { id: "l1", from_id: "a", to_id: "b", session_id: "s1" },
    ]);
    await db.deleteSkiaLink("l1");
    expect(await db.loadSkiaLinks("s1")).toEqual([]);
  });
});

// Holds every answer of the bridge until the test lets them through, so it can
// see what the layer sends without waiting for an answer.
function holdAnswers() {
  const holder = globalThis as unknown as {
    __TAVRO__: { invoke(cmd: string, args: unknown): Promise<unknown> };
  };
  const bridge = holder.__TAVRO__;
  const sent: { cmd: string; query?: string }[] = [];
  let held: (() => void)[] = [];
  holder.__TAVRO__ = {
    ...bridge,
    invoke(cmd, args) {
      const record = args as { query?: string; statements?: { query: string }[] };
      sent.push({ cmd, query: record.query ?? record.statements?.[0]?.query });
      const answer = bridge.invoke(cmd, args);
      // Heard when released; until then a failure is not an unhandled one.
      answer.catch(() => undefined);
      return new Promise((resolve, reject) => held.push(() => answer.then(resolve, reject)));
    },
  };
  return {
    sent,
    /** Lets the answers of everything sent so far through. */
    release() {
      const now = held;
      held = [];
      for (const answer of now) answer();
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("write order", () => {
  it("lands writes in the order issued, none waiting for the answer of another", async () => {
    // The first statements are slow, the later ones fast.
    let n = 0;
    const run = await startRun({ latency: () => Math.max(0, 30 - 3 * n++) });
    const db = await layer();
    void db.saveSession(session("s1"));
    void db.saveAtoms(range(1, 45).map((i) => atom(`a${i}`, "s1", { x: 0, y: 0 })));
    void db.saveAtomPosition("a3", 1, 1);
    void db.saveAtomPosition("a3", 2, 2);
    void db.saveAtoms([atom("a44", "s1", { title: "last word", x: 9, y: 9 })]);
    const atoms = await db.loadAtoms("s1");
    expect(atoms).toHaveLength(45);
    expect(atoms.find((a) => a.id === "a3")).toMatchObject({ x: 2, y: 2 });
    expect(atoms.find((a) => a.id === "a44")).toMatchObject({ title: "last word", x: 9 });
    expect(
      run.sql.calls.filter((c) => c.error && !String(c.args.query).startsWith("ALTER")),
    ).toEqual([]);
  });

  it("sends what was issued during the open in that order, before anything issued later", async () => {
    const run = await startRun();
    const db = await layer();
    // Waiting for the open first, this caller's write is issued after the two below.
    const later = db.getDatabase().then(() => db.saveAtomPosition("a1", 5, 5));
    const first = db.saveSession(session("s1"));
    const second = db.saveAtoms([atom("a1", "s1", { x: 1, y: 1 })]);
    await Promise.all([later, first, second]);
    const writes = run.sql
      .executed()
      .filter((s) => !/^(CREATE|ALTER|DELETE)/.test(s.query))
      .map((s) => s.query.split(" ").slice(0, 3).join(" "));
    expect(writes).toEqual(["INSERT INTO sessions", "INSERT OR REPLACE", "UPDATE atoms SET"]);
    expect((await db.loadAtoms("s1"))[0]).toMatchObject({ x: 5, y: 5 });
  });

  it("goes on with later writes after a failed one", async () => {
    const run = await startRun();
    const db = await withSession(run);
    const failed = db.saveAtoms([atom("x", "missing")]);
    const later = db.saveAtoms([atom("y", "s1")]);
    await expect(failed).rejects.toBeDefined();
    await later;
    expect((await db.loadAtoms("s1")).map((a) => a.id)).toEqual(["y"]);
  });
});

describe("round trips at start-up", () => {
  it("sends the load, the tables and their columns together, then the rest with the seed and the first read", async () => {
    await startRun();
    const db = await layer();
    const bridge = holdAnswers();
    const sessions = db.seedDemoSession().then(() => db.loadSessions());
    await settle();
    expect(bridge.sent).toEqual([
      { cmd: "plugin:sql|load" },
      {
        cmd: "plugin:sql|batch",
        query: expect.stringMatching(/^CREATE TABLE IF NOT EXISTS sessions/),
      },
      { cmd: "plugin:sql|select", query: expect.stringContaining("pragma_table_info") },
    ]);
    bridge.release();
    await settle();
    // Nothing of these waited for an answer: a new database lacks two columns.
    expect(bridge.sent.slice(3).map((s) => s.query?.split(" ").slice(0, 5).join(" "))).toEqual([
      "ALTER TABLE sessions ADD COLUMN",
      "ALTER TABLE atoms ADD COLUMN",
      "CREATE INDEX IF NOT EXISTS",
      "DELETE FROM atoms WHERE id",
      "DELETE FROM atoms WHERE session_id",
      "INSERT OR IGNORE INTO sessions",
    ]);
    for (;;) {
      bridge.release();
      await settle();
      if (bridge.sent.at(-1)?.query?.startsWith("SELECT * FROM sessions")) break;
    }
    bridge.release();
    expect((await sessions).map((s) => s.id)).toEqual(["demo"]);
  });

  it("holds back what is issued during the open and fails it with a failed load", async () => {
    const run = await startRun();
    run.sql.failNextLoad("unable to open database file");
    const db = await layer();
    const bridge = holdAnswers();
    const write = db.saveSession(session("s1"));
    await settle();
    expect(bridge.sent.map((s) => s.cmd)).not.toContain("plugin:sql|execute");
    bridge.release();
    await expect(write).rejects.toBe("unable to open database file");
  });
});

describe("demonstration session", () => {
  async function start(run: TestRun): Promise<Layer> {
    const db = await layer();
    await db.seedDemoSession();
    return db;
  }

  it("comes back with exactly its seven atoms after a restart, and keeps a link", async () => {
    let run = await startRun();
    let db = await start(run);
    const [root, second, third] = db.DEMO_ATOMS;
    await db.saveAtomPosition(second.id, 999, 999);
    await db.saveAtoms([atom("extra", "demo"), { ...atom(third.id, "demo"), title: "edited" }]);
    await db.saveSkiaLink({ id: "l1", from_id: second.id, to_id: third.id, session_id: "demo" });

    run = restartRun(run);
    db = await start(run);
    const atoms = await db.loadAtoms("demo");
    expect(atoms.map((a) => [a.id, a.title, a.x, a.y])).toEqual(
      db.DEMO_ATOMS.map((d) => [d.id, d.title, d.x, d.y]),
    );
    for (const a of atoms) {
      expect(a).toMatchObject({
        noise: false,
        raw_content: "",
        children_parsed: true,
        timestamp: atoms[0].timestamp,
      });
      expect(a.parent_id).toBe(a.id === root.id ? null : root.id);
      expect(a.depth).toBe(a.id === root.id ? 0 : 1);
    }
    expect(atoms[3].body).toContain('It was: "I hope this guide was helpful!');
    expect(await db.loadSkiaLinks("demo")).toHaveLength(1);
    const sessions = await db.loadSessions();
    expect(sessions[0]).toMatchObject({
      id: "demo",
      title: "Tavro — how it works",
      pinned: true,
      origin: "internal",
    });
    expect(sessions[0].created_at).toBe(sessions[0].updated_at);
  });
});

describe("SQL fake against the plugin's contract", () => {
  const db = { db: "sqlite:tavro.db" };
  const own: SqlContract = {
    cases: [
      {
        name: "binds by number and decodes by declared type",
        steps: [
          { command: "load", args: db, answer: "sqlite:tavro.db" },
          {
            command: "execute",
            args: { ...db, query: "CREATE TABLE t (a TEXT, b INTEGER, c REAL)", values: [] },
            answer: [0, 0],
          },
          {
            command: "execute",
            args: { ...db, query: "INSERT INTO t VALUES ($2, $1, $1)", values: [3, "x"] },
            answer: [1, 1],
          },
          {
            command: "select",
            args: { ...db, query: "SELECT * FROM t", values: [] },
            answer: [{ c: 3, b: 3, a: "x" }],
          },
          {
            command: "select",
            args: { ...db, query: "SELECT '$9' AS s, $1 AS v -- $7", values: ["y"] },
            answer: [{ s: "$9", v: "y" }],
          },
          {
            command: "select",
            args: { ...db, query: "SELECT ? AS q", values: ["y"] },
            error: "unsupported parameter ?: parameters are numbered $1, $2, ...",
          },
          {
            command: "select",
            args: { ...db, query: "SELECT $2 AS v", values: ["y"] },
            error: "the statement takes 2 values, 1 given",
          },
          {
            command: "execute",
            args: { ...db, query: "DELETE FROM t; DELETE FROM t", values: [] },
            error: "the SQL text holds more than one statement; send one at a time",
          },
          { command: "close", args: db, answer: true },
          { command: "close", args: db, error: "database sqlite:tavro.db is not loaded" },
        ],
      },
    ],
  };

  it("answers its own cases and reports a differing answer", async () => {
    expect(await runSqlContract(own)).toEqual([]);
    const steps = own.cases[0].steps.slice(0, 4);
    const wrong = {
      cases: [
        {
          name: "wrong",
          steps: [...steps.slice(0, 3), { ...steps[3], answer: [{ a: "x", b: 4, c: 3 }] }],
        },
      ],
    };
    expect(await runSqlContract(wrong)).toEqual([
      {
        name: "wrong",
        step: 3,
        expected: { answer: [{ a: "x", b: 4, c: 3 }] },
        got: { answer: [{ a: "x", b: 3, c: 3 }] },
      },
    ]);
  });

  const contract = new URL("../../../tests/plugins/fixtures/sql_contract.json", import.meta.url);
  it.skipIf(!existsSync(contract))("answers the native plugin's contract cases", async () => {
    expect(await runSqlContract(JSON.parse(readFileSync(contract, "utf8")) as SqlContract)).toEqual(
      [],
    );
  });
});
