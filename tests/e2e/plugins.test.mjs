// The plugins through the real bridge: the database survives a restart and keeps
// the page's write order, text files only at picked paths, the opener's scope.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { newHome, startTavro } from "./harness.mjs";

const DB = "sqlite:tavro.db";

test("the database opens through the bridge and keeps its rows across a restart", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  try {
    assert.deepEqual(await first.invoke("plugin:sql|load", { db: DB }), {
      ok: true,
      value: DB,
    });
    const create = await first.invoke("plugin:sql|execute", {
      db: DB,
      query:
        "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL, weight REAL)",
      values: [],
    });
    assert.equal(create.ok, true, create.error);
    const insert = await first.invoke("plugin:sql|execute", {
      db: DB,
      query: "INSERT INTO notes (body, weight) VALUES ($1, $2)",
      values: ["kept", 2],
    });
    assert.deepEqual(insert, { ok: true, value: [1, 1] });
  } finally {
    await first.stop();
  }
  assert.ok(existsSync(join(home, ".config/com.tavro.app/tavro.db")));

  const second = await startTavro({ home });
  try {
    await second.invoke("plugin:sql|load", { db: DB });
    assert.deepEqual(
      await second.invoke("plugin:sql|select", {
        db: DB,
        query: "SELECT id, body, weight FROM notes",
        values: [],
      }),
      { ok: true, value: [{ id: 1, body: "kept", weight: 2 }] },
    );
  } finally {
    await second.stop();
  }
});

test("writes sent without waiting land in the order the page sent them", async () => {
  const tavro = await startTavro();
  try {
    const order = await tavro.execute(`
      const call = (cmd, args) => window.__TAVRO__.invoke(cmd, args);
      return (async () => {
        const db = "sqlite:tavro.db";
        await call("plugin:sql|load", { db });
        await call("plugin:sql|execute", { db, query: "CREATE TABLE seq (n INTEGER)", values: [] });
        const writes = [];
        for (let i = 0; i < 500; i++)
          writes.push(call("plugin:sql|execute", { db, query: "INSERT INTO seq (n) VALUES ($1)", values: [i] }));
        await Promise.all(writes);
        const rows = await call("plugin:sql|select", { db, query: "SELECT n FROM seq ORDER BY rowid", values: [] });
        return rows.map((r) => r.n);
      })();`);
    assert.deepEqual(
      order,
      Array.from({ length: 500 }, (_, i) => i),
    );
  } finally {
    await tavro.stop();
  }
});

test("text files are written only at a path the save dialog answered", async () => {
  const home = newHome();
  const tavro = await startTavro({ home });
  try {
    const picked = join(home, "picked.tavro.json");
    const other = join(home, "other.txt");
    const refused = await tavro.invoke("plugin:fs|write_text_file", {
      path: other,
      contents: "x",
    });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^forbidden path: /);
    assert.equal(existsSync(other), false);

    await tavro.invoke("plugin:dialog|test_queue_answers", {
      answers: [picked],
    });
    assert.deepEqual(
      await tavro.invoke("plugin:dialog|save", {
        defaultPath: "session.tavro.json",
        filters: [{ name: "Tavro session", extensions: ["json"] }],
      }),
      { ok: true, value: picked },
    );
    const text = '{"version":1,"note":"ünïcode ✓"}';
    assert.deepEqual(
      await tavro.invoke("plugin:fs|write_text_file", {
        path: picked,
        contents: text,
      }),
      { ok: true, value: null },
    );
    assert.equal(readFileSync(picked, "utf8"), text);
    assert.deepEqual(
      await tavro.invoke("plugin:fs|read_text_file", { path: picked }),
      {
        ok: true,
        value: text,
      },
    );
  } finally {
    await tavro.stop();
  }
});

test("the opener refuses addresses outside its scope", async () => {
  const tavro = await startTavro();
  try {
    for (const url of [
      "file:///etc/passwd",
      "javascript:alert(1)",
      "app://localhost/index.html",
    ]) {
      const answer = await tavro.invoke("plugin:opener|open_url", { url });
      assert.equal(answer.ok, false, url);
      assert.match(answer.error, /not allowed/);
    }
  } finally {
    await tavro.stop();
  }
});
