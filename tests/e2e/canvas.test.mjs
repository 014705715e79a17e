// The canvas in the real window: the wheel zooms the field instead of scrolling
// it, and a dropped card's new place reaches the database.

import assert from "node:assert/strict";
import { test } from "node:test";

import { newHome, startTavro } from "./harness.mjs";

const CARDS = `return document.querySelectorAll(".canvas__atom-wrapper").length`;

// The wheel's steps are applied at the next animation frame.
const zoomAndDrag = `
  const canvas = document.querySelector(".canvas");
  const field = () => document.querySelector(".canvas__field").style.transform;
  const before = field();
  const wheel = new WheelEvent("wheel", { deltaY: -100, clientX: 400, clientY: 300,
    bubbles: true, cancelable: true });
  canvas.dispatchEvent(wheel);
  return new Promise((r) => requestAnimationFrame(r)).then(() => {
  const after = field();
  const card = document.querySelector(".canvas__atom-wrapper");
  const id = card.dataset.atomId;
  const { atoms } = window.__TAVRO_TEST__;
  const from = { ...atoms.positions.get(id) };
  const box = card.getBoundingClientRect();
  const at = (type, dx) => new PointerEvent(type, { bubbles: true, cancelable: true,
    clientX: box.left + 4 + dx, clientY: box.top + 4, pointerId: 1, pointerType: "mouse",
    isPrimary: true });
  card.dispatchEvent(at("pointerdown", 0));
  canvas.dispatchEvent(at("pointermove", 88));
  canvas.dispatchEvent(at("pointerup", 88));
  return { before, after, prevented: wheel.defaultPrevented, id, from,
           to: atoms.positions.get(id) };
  });`;

test("the wheel zooms about the pointer and a dropped card is stored", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  let moved;
  try {
    await first.waitFor(
      async () => (await first.execute(CARDS)) > 0,
      15000,
      "cards",
    );
    // The automatic fit shows the roots at zoom 0.8.
    await first.waitFor(
      async () =>
        (await first.execute(
          `return document.querySelector(".canvas__field").style.transform`,
        )) === "scale(0.8)",
      5000,
      "fit",
    );
    moved = await first.execute(zoomAndDrag);
    assert.equal(moved.before, "scale(0.8)");
    assert.equal(moved.after, "scale(0.88)");
    assert.equal(moved.prevented, true);
    assert.equal(moved.to.y, moved.from.y);
    assert.ok(
      Math.abs(moved.to.x - (moved.from.x + 100)) < 1e-9,
      JSON.stringify(moved),
    );
    // Let the position write land before the window closes.
    await first.waitFor(
      () =>
        first
          .execute(
            `return window.__TAVRO_TEST__.database.loadAtoms("demo")
             .then((list) => list.find((a) => a.id === arguments[0]).x)`,
            [moved.id],
          )
          .then((x) => Math.abs(x - moved.to.x) < 1e-9),
      5000,
      "stored position",
    );
  } finally {
    await first.stop();
  }
});

test("cards and the head bar are drawn as wide as the layout places them", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForCards();
    // A card below a root has a path to show in the head bar.
    await tavro.execute(`
      const { atoms } = window.__TAVRO_TEST__;
      atoms.setHead(atoms.atoms.find((a) => a.parent_id !== null).id);`);
    const widths = await tavro.waitFor(
      () =>
        tavro.execute(`
          const bar = document.querySelector(".canvas__head-bar");
          return bar && {
            card: document.querySelector(".canvas__atom-wrapper").offsetWidth,
            bar: bar.offsetWidth,
          };`),
      10000,
      "the head bar",
    );
    // 260 is the layout's CARD_WIDTH, which spaces the cards.
    assert.deepEqual(widths, { card: 260, bar: 260 });
  } finally {
    await tavro.stop();
  }
});
