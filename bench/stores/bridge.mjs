// The stores' benchmark through the real bridge and SQL plugin: addAtoms +
// saveAtoms for 10,000 atoms, and one undo of a 10,000-atom session.
// usage: scripts/with-test-session node bench/stores/bridge.mjs

import { startTavro } from "../../tests/e2e/harness.mjs";

const tavro = await startTavro();
try {
  await tavro.scriptTimeout(600000);
  // Let the interface's own start-up finish (it ends with an undo snapshot).
  await tavro.waitFor(() =>
    tavro.execute(
      "const t = window.__TAVRO_TEST__; return t.sessions.activeSessionId !== null && t.history._stack.length > 0;",
    ),
  );
  const figures = await tavro.execute(
    `
    const { database: db, atoms, history, sessions } = window.__TAVRO_TEST__;
    return (async () => {
      await db.getDatabase();
      const now = Date.now();
      const session = { id: "bench", title: "Bench", created_at: now, updated_at: now, pinned: false,
        token_count: 0, origin: "internal", query: null, url: null, subtitle: null };
      await db.saveSession(session);
      sessions.addExistingSession(session);
      // The canvas keeps showing the demonstration session: this measures the
      // stores and the bridge, not the drawing of 10,000 cards.
      sessions.setActive("demo");
      const atom = (id, parent, depth, body) => ({ id, title: "Title " + id, body, parent_id: parent,
        session_id: "bench", timestamp: now, noise: false, depth, raw_content: body, children_parsed: false });
      const list = [atom("root", null, 0, "root")];
      for (let s = 0; list.length < 10000; s++) {
        list.push(atom("sec" + s, "root", 1, "x".repeat(200)));
        for (let i = 0; i < 100 && list.length < 10000; i++) list.push(atom("sec" + s + "-" + i, "sec" + s, 2, "y".repeat(120)));
      }
      let t = performance.now();
      atoms.addAtoms(list);
      const added = performance.now() - t;
      t = performance.now();
      await db.saveAtoms(list);
      const saved = performance.now() - t;
      atoms.showSession("bench");
      atoms.deleteAtomWithDescendants("sec0");
      await db.loadAtoms("bench");
      t = performance.now();
      await atoms.applySnapshot(history.travel(-1));
      const undo = performance.now() - t;
      const back = (await db.loadAtoms("bench")).length;
      return { added, saved, undo, back };
    })();`,
    [],
    600000,
  );
  const f = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`addAtoms (10,000 atoms, with layout): ${f(figures.added)}`);
  console.log(
    `saveAtoms (250 statements through the bridge): ${f(figures.saved)}`,
  );
  console.log(`addAtoms + saveAtoms: ${f(figures.added + figures.saved)}`);
  console.log(
    `one undo of a 10,000-atom session: ${f(figures.undo)} (stored afterwards: ${figures.back})`,
  );
} finally {
  await tavro.stop();
}
