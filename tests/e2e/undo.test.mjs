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
    await tavro.execute(
      `document.querySelector(".app__history-toggle").click(); return true;`,
    );
    await tavro.waitFor(
      () =>
        tavro.execute(
          `const item = [...document.querySelectorAll(".history-panel__item")]
             .find((e) => e.textContent.includes("Second session"));
           if (!item) return false;
           item.click();
           return true;`,
        ),
      5000,
      "the session in the panel",
    );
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
