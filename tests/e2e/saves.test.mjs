// Nothing typed, expanded or saved is lost: a title cut through an emoji, a lone
// UTF-16 surrogate in a value, and a save cut short by SIGKILL.

import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { newHome, programPid, sleep, startTavro } from "./harness.mjs";

const databaseFile = (home) => join(home, ".config/com.tavro.app/tavro.db");

const sizeOf = (path) => {
  try {
    return statSync(path).size;
  } catch {
    return 0;
  }
};

test("an expansion whose first child's title has an emoji at the cut stores every child", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  const title = "A".repeat(59) + "\u{1F600} and more";
  try {
    const stored = await first.execute(
      `const { database: db, sessions, atoms } = window.__TAVRO_TEST__;
      return (async () => {
        const now = Date.now();
        const session = { id: "s-emoji", title: "Emoji", created_at: now, updated_at: now,
          pinned: false, token_count: 0, origin: "internal", query: null, url: null, subtitle: null };
        const parent = { id: "p", title: "Parent", body: "", parent_id: null, session_id: "s-emoji",
          timestamp: now, noise: false, depth: 0, children_parsed: false,
          raw_content: "- " + arguments[0] + "\\n- second point\\n- third point" };
        await db.saveSession(session);
        await db.saveAtoms([parent]);
        sessions.addExistingSession(session);
        atoms.showSession("s-emoji", [parent]);
        await atoms.expandAtomMarkdown("p");
        return (await db.loadAtoms("s-emoji")).length;
      })();`,
      [title],
    );
    assert.equal(stored, 4);
  } finally {
    await first.stop();
  }
  const second = await startTavro({ home });
  try {
    const got = await second.execute(
      `return window.__TAVRO_TEST__.database.loadAtoms("s-emoji").then((list) =>
        list.map((a) => [a.id === "p" ? "parent" : a.parent_id, a.title, a.children_parsed]));`,
    );
    assert.deepEqual(got, [
      ["parent", "Parent", true],
      ["p", "A".repeat(59), false],
      ["p", "second point", false],
      ["p", "third point", false],
    ]);
  } finally {
    await second.stop();
  }
});

test("a value holding a lone surrogate is stored as U+FFFD, not refused", async () => {
  const tavro = await startTavro();
  try {
    const got = await tavro.execute(
      `const invoke = window.__TAVRO__.invoke;
      return (async () => {
        const db = await invoke("plugin:sql|load", { db: "sqlite:surrogates.db" });
        await invoke("plugin:sql|execute", { db, query: "CREATE TABLE t (v TEXT)", values: [] });
        const lone = "a" + String.fromCharCode(0xd83d) + "b" + String.fromCharCode(0xde00);
        const answer = await invoke("plugin:sql|execute",
          { db, query: "INSERT INTO t (v) VALUES ($1)", values: [lone] });
        const [row] = await invoke("plugin:sql|select", { db, query: "SELECT v FROM t", values: [] });
        return { answer, units: [...row.v].map((c) => c.charCodeAt(0)) };
      })();`,
    );
    assert.deepEqual(got.answer, [1, 1]);
    assert.deepEqual(got.units, [0x61, 0xfffd, 0x62, 0xfffd]);
  } finally {
    await tavro.stop();
  }
});

test("killed during a save of 20,000 atoms, the session holds all or none of them", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  const wal = databaseFile(home) + "-wal";
  let before;
  try {
    await first.execute(
      `const { database: db } = window.__TAVRO_TEST__;
      return (async () => {
        const now = Date.now();
        await db.saveSession({ id: "big", title: "Big", created_at: now, updated_at: now,
          pinned: false, token_count: 0, origin: "internal", query: null, url: null, subtitle: null });
        await db.saveAtoms([{ id: "old", title: "Kept", body: "", parent_id: null, session_id: "big",
          timestamp: now, noise: false, depth: 0, raw_content: "", children_parsed: false }]);
        return true;
      })();`,
    );
    before = sizeOf(wal);
    await first.execute(
      `const { database: db } = window.__TAVRO_TEST__;
      const now = Date.now();
      const atoms = Array.from({ length: 20000 }, (_, i) => ({
        id: "new-" + i, title: "Atom " + i, body: "a body of some length for atom " + i,
        parent_id: "old", session_id: "big", timestamp: now + i, noise: false, depth: 1,
        raw_content: "<p>raw content of atom " + i + "</p>", children_parsed: false, x: i, y: -i }));
      window.__saving = db.saveAtoms(atoms);
      return true;`,
    );
    // Killed once the transaction has begun writing to the log.
    const deadline = Date.now() + 30000;
    while (sizeOf(wal) <= before && Date.now() < deadline) await sleep(2);
    process.kill(programPid(first.driverPid), "SIGKILL");
  } finally {
    await first.stop().catch(() => {});
  }
  const second = await startTavro({ home });
  try {
    const got = await second.execute(
      `const invoke = window.__TAVRO__.invoke;
      const { database: db } = window.__TAVRO_TEST__;
      return (async () => {
        const handle = await db.getDatabase();
        const [check] = await invoke("plugin:sql|select",
          { db: handle.path, query: "PRAGMA integrity_check", values: [] });
        const atoms = await db.loadAtoms("big");
        return { check, count: atoms.length, kept: atoms.some((a) => a.id === "old") };
      })();`,
    );
    assert.deepEqual(got.check, { integrity_check: "ok" });
    assert.equal(got.kept, true);
    assert.ok(got.count === 1 || got.count === 20001, `${got.count} atoms`);
    console.log(
      `after the kill the session holds ${got.count - 1} of the 20,000 new atoms`,
    );
  } finally {
    await second.stop();
  }
});
