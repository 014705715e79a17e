// The interface's database layer on the real SQL plugin: migrate, seed, store a
// session with atoms and a link, and read it all back after a restart.

import assert from "node:assert/strict";
import { test } from "node:test";

import { newHome, startTavro } from "./harness.mjs";

const firstRun = `
  const { database: db } = window.__TAVRO_TEST__;
  return (async () => {
    await db.getDatabase();
    await db.seedDemoSession();
    const now = Date.now();
    await db.saveSession({ id: "s-1", title: "Plans", created_at: now, updated_at: now + 1,
      pinned: false, token_count: 12, origin: "internal", query: "plan Q3", url: null, subtitle: "Root" });
    const atoms = Array.from({ length: 45 }, (_, i) => ({
      id: "a-" + i, title: "Atom " + i, body: "body " + i, parent_id: i ? "a-0" : null,
      session_id: "s-1", timestamp: now + i, noise: i % 9 === 0, depth: i ? 1 : 0,
      raw_content: "raw " + i, children_parsed: i === 0, x: i * 10.5, y: -i, color: i === 3 ? "#ff8800" : null,
    }));
    await db.saveAtoms(atoms);
    await db.saveSkiaLink({ id: "l-1", from_id: "a-1", to_id: "a-2", session_id: "s-1", note: "see" });
    return (await db.loadAtoms("s-1")).length;
  })();`;

const secondRun = `
  const { database: db } = window.__TAVRO_TEST__;
  return (async () => {
    await db.getDatabase();
    await db.seedDemoSession();
    const sessions = await db.loadSessions();
    const atoms = await db.loadAtoms("s-1");
    const demo = await db.loadAtoms("demo");
    const links = await db.loadSkiaLinks("s-1");
    return { sessions: sessions.map((s) => [s.id, s.title, s.pinned, s.token_count, s.subtitle]),
             count: atoms.length, third: atoms[3], demo: demo.length, links };
  })();`;

test("seed, save and read back after a restart through the real plugin", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  try {
    assert.equal(await first.execute(firstRun), 45);
  } finally {
    await first.stop();
  }
  const second = await startTavro({ home });
  try {
    const got = await second.execute(secondRun);
    assert.deepEqual(got.sessions, [
      [
        "demo",
        got.sessions[0][1],
        true,
        got.sessions[0][3],
        got.sessions[0][4],
      ],
      ["s-1", "Plans", false, 12, "Root"],
    ]);
    assert.equal(got.count, 45);
    assert.equal(got.demo, 7);
    assert.equal(got.third.title, "Atom 3");
    assert.equal(got.third.color, "#ff8800");
    assert.equal(got.third.x, 31.5);
    assert.equal(got.third.y, -3);
    assert.equal(got.third.parent_id, "a-0");
    assert.equal(got.third.noise, false);
    assert.deepEqual(got.links, [
      {
        id: "l-1",
        from_id: "a-1",
        to_id: "a-2",
        session_id: "s-1",
        note: "see",
      },
    ]);
  } finally {
    await second.stop();
  }
});

// The page keeps no queue of its own: the plugin's order is the only one.
const unawaited = `
  const { database: db } = window.__TAVRO_TEST__;
  return (async () => {
    await db.getDatabase();
    const now = Date.now();
    const atom = (id, x) => ({ id, title: id, body: "", parent_id: null, session_id: "order",
      timestamp: now, noise: false, depth: 0, raw_content: "", children_parsed: true, x, y: 0 });
    const sent = [db.saveSession({ id: "order", title: "Order", created_at: now, updated_at: now,
      pinned: false, token_count: 0, origin: "internal", query: null, url: null, subtitle: null })];
    const seen = [];
    for (let i = 1; i <= 60; i++) {
      // A batch, then a single statement over the same row, then a read behind both.
      sent.push(db.saveAtoms([atom("a", i * 10)]));
      sent.push(db.saveAtomPosition("a", i * 10 + 1, i));
      seen.push(db.loadAtoms("order").then((atoms) => atoms[0].x));
    }
    await Promise.all(sent);
    return { seen: await Promise.all(seen), last: (await db.loadAtoms("order"))[0] };
  })();`;

test("writes sent without waiting land in the order issued, and a read sees those before it", async () => {
  const tavro = await startTavro();
  try {
    const got = await tavro.execute(unawaited);
    // Each read sees at least the writes issued before it (a later one may
    // have landed by the time a reader is free).
    const behind = got.seen.filter((x, i) => !(x >= (i + 1) * 10 + 1));
    assert.deepEqual(behind, []);
    assert.equal(got.last.x, 601);
    assert.equal(got.last.y, 60);
  } finally {
    await tavro.stop();
  }
});
