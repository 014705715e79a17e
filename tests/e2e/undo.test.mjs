// Undo in the real window after a session is opened from the history panel: the
// first step in it undoes like any other.

import assert from "node:assert/strict";
import { test } from "node:test";

import { startTavro } from "./harness.mjs";

const storeSecondSession = `
  const { database: db, sessions } = window.__TAVRO_TEST__;
  return (async () => {
    const now = Date.now();
    const session = { id: "second", title: "Second session", created_at: now, updated_at: now,
      pinned: false, token_count: 0, origin: "internal", query: null, url: null, subtitle: null };
    await db.saveSession(session);
    await db.saveAtoms([{ id: "card", title: "Card", body: "", parent_id: null,
      session_id: "second", timestamp: now, noise: false, depth: 0, raw_content: "",
      children_parsed: true, x: 300, y: 200 }]);
    // Listed in the panel as a stored session is at start, the demonstration still shown.
    sessions.sessions = [...sessions.sessions, session];
    return true;
  })();`;

// Drags the card by (dx, dy) canvas units with the pointer, as the canvas test does.
const dragCard = `
  const [id, dx, dy] = arguments;
  const canvas = document.querySelector(".canvas");
  const card = document.querySelector('.canvas__atom-wrapper[data-atom-id="' + id + '"]');
  const zoom = Number(/scale\\(([^)]+)\\)/.exec(
    document.querySelector(".canvas__field").style.transform)?.[1] ?? 1);
  const box = card.getBoundingClientRect();
  const at = (type, mx, my) => new PointerEvent(type, { bubbles: true, cancelable: true,
    clientX: box.left + 4 + mx, clientY: box.top + 4 + my, pointerId: 1,
    pointerType: "mouse", isPrimary: true });
  card.dispatchEvent(at("pointerdown", 0, 0));
  canvas.dispatchEvent(at("pointermove", dx * zoom, dy * zoom));
  canvas.dispatchEvent(at("pointerup", dx * zoom, dy * zoom));
  return { ...window.__TAVRO_TEST__.atoms.positions.get(id) };`;

const placeOfCard = `
  const { atoms, database: db } = window.__TAVRO_TEST__;
  return db.loadAtoms("second").then((list) => ({
    memory: { ...atoms.positions.get("card") },
    stored: { x: list[0].x, y: list[0].y },
  }));`;

test("a session opened from the panel: a card moved, Ctrl+Z puts it back", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForStartUp();
    await tavro.execute(storeSecondSession);
    await tavro.openFromHistory("Second session");
    await tavro.waitFor(
      () =>
        tavro.execute(
          `return !!document.querySelector('.canvas__atom-wrapper[data-atom-id="card"]')
             && !document.querySelector(".history-panel");`,
        ),
      10000,
      "the opened session's card",
    );
    const moved = await tavro.execute(dragCard, ["card", 400, 300]);
    assert.deepEqual(moved, { x: 700, y: 500 });
    assert.equal(
      await tavro.execute("return window.__TAVRO_TEST__.history.canUndo;"),
      true,
    );
    await tavro.pressWithControl("z");
    const back = await tavro.waitFor(
      async () => {
        const place = await tavro.execute(placeOfCard);
        return place.memory.x === 300 && place.stored.x === 300 ? place : false;
      },
      5000,
      "the card back",
    );
    assert.deepEqual(back, {
      memory: { x: 300, y: 200 },
      stored: { x: 300, y: 200 },
    });
  } finally {
    await tavro.stop();
  }
});

// The demonstration's first card: the session shown at start.
const firstCard = `
  const { atoms, sessions } = window.__TAVRO_TEST__;
  return atoms.atoms.find((a) => a.session_id === sessions.activeSessionId && a.parent_id === null).id;`;

const storedTitle = `
  const [id] = arguments;
  const { atoms, database: db } = window.__TAVRO_TEST__;
  const atom = atoms.find(id);
  return db.loadAtoms(atom.session_id).then((list) => ({
    memory: atom.title,
    stored: list.find((a) => a.id === id).title,
  }));`;

const clickNewSession = `document.querySelector(".app__new-session").click(); return true;`;

test("Ctrl+Z in a new session leaves the edit made in the session before it", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForStartUp();
    await tavro.waitForCards();
    const id = await tavro.execute(firstCard);
    // The card's popup, its editor, a new title typed and Enter.
    await tavro.execute(
      `document.querySelector('.canvas__atom-wrapper[data-atom-id="' + arguments[0] + '"] .atom-card').click();
       return true;`,
      [id],
    );
    await tavro.waitFor(
      () =>
        tavro.execute(`
          const edit = [...document.querySelectorAll(".atom-card__popup button")]
            .find((b) => b.textContent.includes("Edit"));
          if (!edit) return false;
          edit.click();
          return true;`),
      5000,
      "the card's Edit button",
    );
    await tavro.waitFor(
      () =>
        tavro.execute(`
          const field = document.querySelector(".atom-card__editor-title");
          if (!field) return false;
          field.focus();
          field.select();
          return document.activeElement === field;`),
      5000,
      "the title field",
    );
    await tavro.type("Edited title\uE007");
    await tavro.waitFor(
      async () =>
        (await tavro.execute(storedTitle, [id])).stored === "Edited title",
      5000,
      "the edit stored",
    );
    await tavro.execute(clickNewSession);
    await tavro.pressWithControl("z");
    await tavro.pressWithControl("z");
    // Let an undo, had there been one, land in the database.
    await tavro.execute(
      `return window.__TAVRO_TEST__.database.loadSessions().then(() => true);`,
    );
    assert.deepEqual(await tavro.execute(storedTitle, [id]), {
      memory: "Edited title",
      stored: "Edited title",
    });
    // The touch buttons' state: nothing to undo in the new session.
    assert.equal(
      await tavro.execute("return window.__TAVRO_TEST__.history.canUndo;"),
      false,
    );
  } finally {
    await tavro.stop();
  }
});

const sessionAtoms = `
  const { atoms, database: db, sessions } = window.__TAVRO_TEST__;
  const id = sessions.activeSessionId;
  return db.loadAtoms(id).then((list) => ({
    memory: atoms.atoms.filter((a) => a.session_id === id).length,
    stored: list.length,
  }));`;

test("a new session opened again from the panel: Ctrl+Z takes back its first step", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForStartUp();
    await tavro.waitForCards();
    await tavro.execute(clickNewSession);
    await tavro.openFromHistory("New session");
    await tavro.waitFor(
      () => tavro.execute(`return !document.querySelector(".history-panel");`),
      10000,
      "the panel closed",
    );
    // A step of five atoms, as a chat answer makes.
    await tavro.execute(`
      const { atoms, sessions } = window.__TAVRO_TEST__;
      const sessionId = sessions.activeSessionId;
      const root = crypto.randomUUID();
      const list = [0, 1, 2, 3, 4].map((i) => ({ id: i === 0 ? root : crypto.randomUUID(),
        title: "Answer " + i, body: "", parent_id: i === 0 ? null : root, session_id: sessionId,
        timestamp: Date.now() + i, noise: false, depth: i === 0 ? 0 : 1, raw_content: "",
        children_parsed: true }));
      return atoms.addAtomsAsStep(sessionId, list).then(() => true);`);
    assert.deepEqual(await tavro.execute(sessionAtoms), {
      memory: 5,
      stored: 5,
    });
    await tavro.pressWithControl("z");
    const after = await tavro.waitFor(
      async () => {
        const count = await tavro.execute(sessionAtoms);
        return count.memory === 0 && count.stored === 0 ? count : false;
      },
      5000,
      "the step taken back",
    );
    assert.deepEqual(after, { memory: 0, stored: 0 });
  } finally {
    await tavro.stop();
  }
});

// The state of the shown session as the canvas holds it: ids with places.
const shownState = `
  const { atoms, sessions } = window.__TAVRO_TEST__;
  return atoms.atoms.filter((a) => a.session_id === sessions.activeSessionId)
    .map((a) => [a.id, atoms.positions.get(a.id)?.x ?? null, atoms.positions.get(a.id)?.y ?? null])
    .sort();`;

test("after each expansion the first Ctrl+Z takes back its re-layout, the second its children", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForStartUp();
    await tavro.waitForCards();
    const parents = await tavro.execute(`
      const { atoms, database: db, sessions, settings } = window.__TAVRO_TEST__;
      settings.parserMode = "ai";
      const sessionId = sessions.activeSessionId;
      const root = atoms.atoms.find((a) => a.session_id === sessionId && a.parent_id === null);
      const made = [0, 1, 2, 3, 4, 5].map((i) => ({ id: "p" + i, title: "Parent " + i, body: "",
        parent_id: root.id, session_id: sessionId, timestamp: Date.now() + i, noise: false,
        depth: 1, raw_content: "- first point of " + i + "\\n- second point, a longer line that wraps on its card\\n- third point",
        children_parsed: false }));
      return db.saveAtoms(made).then(() => { atoms.showSession(sessionId, made); return made.map((a) => a.id); });`);
    for (const parent of parents) {
      await tavro.execute(
        `return window.__TAVRO_TEST__.atoms.expandAtomMarkdown(arguments[0]).then(() => true);`,
        [parent],
      );
      await tavro.waitFor(
        () =>
          tavro.execute(
            "return window.__TAVRO_TEST__.atoms.lastDeepParseParentId === null;",
          ),
        5000,
        "the re-layout",
      );
      const expanded = await tavro.execute(shownState);
      await tavro.pressWithControl("z");
      const first = await tavro.execute(shownState);
      assert.notDeepEqual(
        first,
        expanded,
        `the first Ctrl+Z after expanding ${parent}`,
      );
      assert.equal(
        first.length,
        expanded.length,
        `the children stay after the first Ctrl+Z (${parent})`,
      );
      await tavro.pressWithControl("z");
      const second = await tavro.execute(shownState);
      assert.equal(
        second.length,
        expanded.length - 3,
        `the second Ctrl+Z takes the children back (${parent})`,
      );
      // Expanded again below, so redo both.
      await tavro.pressWithControl("Z");
    }
  } finally {
    await tavro.stop();
  }
});
