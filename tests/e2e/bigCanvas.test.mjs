// The canvas with a session of a few thousand atoms in the real window: only the
// part around the view is drawn, and it is the right part after a pan, a zoom
// and a fit; whatever works on atoms works on all of them, drawn or not.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { atomTreeSource, startTavro } from "./harness.mjs";

const SECTIONS = 40;
const ITEMS = 75;

// A root with SECTIONS sections of ITEMS items each, added in one batch to a
// new session and stored; answers the ids.
const addBigSession = `${atomTreeSource}
  const { atoms, database, sessions } = window.__TAVRO_TEST__;
  const [sections, items] = arguments;
  const session = sessions.createSession("Big", { origin: "internal", parserMode: "manual" });
  const list = atomTree(session.id, "Big root", Array(sections).fill(items));
  const root = list[0];
  atoms.addAtoms(list);
  return database.saveSession(session)
    .then(() => database.saveAtoms(list))
    .then(() => atoms.showSession(session.id))
    .then(() => ({ session: session.id, root: root.id, last: list[list.length - 1].id,
                   total: list.length }));`;

const frames = `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`;

// Tag for a script body that may wait: it runs as an async function that sees
// the script's arguments.
const waiting = (strings, ...values) =>
  `return (async () => { ${strings.reduce((all, s, i) => all + s + (values[i] ?? ""), "")} })();`;

// Which cards are drawn, against the ones that lie in the view.
const drawnState = `
  const { atoms, sessions } = window.__TAVRO_TEST__;
  const canvas = document.querySelector(".canvas");
  const zoom = Number(/scale\\(([^)]+)\\)/.exec(
    document.querySelector(".canvas__field").style.transform)[1]);
  const list = atoms.atoms.filter((a) => a.session_id === sessions.activeSessionId);
  const at = (id) => atoms.positions.get(id) ?? { x: 0, y: 0 };
  let minX = 0, minY = 0;
  for (const a of list) { minX = Math.min(minX, at(a.id).x); minY = Math.min(minY, at(a.id).y); }
  const padX = Math.max(800, 800 - minX), padY = Math.max(600, 800 - minY);
  const view = { left: canvas.scrollLeft / zoom, top: canvas.scrollTop / zoom,
    right: (canvas.scrollLeft + canvas.clientWidth) / zoom,
    bottom: (canvas.scrollTop + canvas.clientHeight) / zoom };
  const drawn = new Map([...document.querySelectorAll(".canvas__atom-wrapper")]
    .map((w) => [w.dataset.atomId, w]));
  let visible = 0, missing = 0, misplaced = 0;
  for (const a of list) {
    const left = at(a.id).x + padX, top = at(a.id).y + padY;
    const seen = left < view.right && left + 260 > view.left &&
      top < view.bottom && top + 50 > view.top;
    if (seen) { visible++; if (!drawn.has(a.id)) missing++; }
    const w = drawn.get(a.id);
    if (w && (w.style.left !== left + "px" || w.style.top !== top + "px")) misplaced++;
  }
  return { zoom, total: list.length, drawn: drawn.size, visible, missing, misplaced };`;

let tavro;
let big;

before(async () => {
  tavro = await startTavro();
  await tavro.waitForCards();
  big = await tavro.execute(addBigSession, [SECTIONS, ITEMS], 60000);
  // The new session is fitted at zoom 0.8 once its cards are there.
  await tavro.waitFor(
    async () =>
      (await tavro.execute(
        `return document.querySelector(".canvas__field")?.style.transform`,
      )) === "scale(0.8)",
    30000,
    "the fit of the big session",
  );
});

after(async () => {
  await tavro?.stop();
});

function assertDrawnRight(state, what) {
  assert.equal(state.total, big.total, what);
  assert.ok(
    state.visible > 0,
    `${what}: some cards are in view ${JSON.stringify(state)}`,
  );
  assert.equal(
    state.missing,
    0,
    `${what}: cards in view not drawn ${JSON.stringify(state)}`,
  );
  assert.equal(state.misplaced, 0, `${what}: cards drawn at the wrong place`);
  assert.ok(
    state.drawn < state.total / 2,
    `${what}: drawn all ${JSON.stringify(state)}`,
  );
}

test("draws the cards in view after a pan, a zoom and a fit", async () => {
  assertDrawnRight(await tavro.execute(drawnState), "after the fit");

  const panned = await tavro.execute(waiting`
    const field = document.querySelector(".canvas__field");
    const canvas = document.querySelector(".canvas");
    const at = (type, x, y) => new PointerEvent(type, { bubbles: true, cancelable: true,
      clientX: x, clientY: y, pointerId: 1, pointerType: "mouse", isPrimary: true });
    const from = canvas.scrollTop;
    field.dispatchEvent(at("pointerdown", 600, 600));
    for (let i = 1; i <= 20; i++) canvas.dispatchEvent(at("pointermove", 600 - 10 * i, 600 - 60 * i));
    canvas.dispatchEvent(at("pointerup", 400, -600));
    ${frames}
    return { moved: canvas.scrollTop - from, state: (() => { ${drawnState} })() };`);
  assert.equal(panned.moved, 1200);
  assertDrawnRight(panned.state, "after a pan");

  const zoomed = await tavro.execute(waiting`
    const canvas = document.querySelector(".canvas");
    for (let i = 0; i < 5; i++)
      canvas.dispatchEvent(new WheelEvent("wheel", { deltaY: 100, clientX: 500, clientY: 400,
        bubbles: true, cancelable: true }));
    ${frames}
    return (() => { ${drawnState} })();`);
  assert.equal(zoomed.zoom, 0.4);
  assertDrawnRight(zoomed, "after zooming out");

  await fitBig();
  const fitted = await tavro.execute(
    waiting`${frames} return (() => { ${drawnState} })();`,
  );
  assertDrawnRight(fitted, "after the fit button");
});

// Frame by frame, a zoom out and back in about points all over the view and
// pans between them: at every frame, after the canvas's own work for it, the
// cards lying in the view are in the document. The check runs in an animation
// frame callback queued after the canvas's, so what it sees is what is painted.
test("no card in view is missing at any painted frame while zooming out and in, and panning", async () => {
  await fitBig();
  const result = await tavro.execute(
    waiting`
    const canvas = document.querySelector(".canvas");
    const box = canvas.getBoundingClientRect();
    const wheel = (deltaY, fx, fy) => canvas.dispatchEvent(new WheelEvent("wheel", { deltaY,
      clientX: box.left + box.width * fx, clientY: box.top + box.height * fy,
      bubbles: true, cancelable: true }));
    const at = (type, x, y) => new PointerEvent(type, { bubbles: true, cancelable: true,
      clientX: box.left + x, clientY: box.top + y, pointerId: 1, pointerType: "mouse",
      isPrimary: true });
    const steps = [];
    const zoomAbout = (count, deltaY, fx, fy) => {
      for (let i = 0; i < count; i++) steps.push(() => wheel(deltaY, fx, fy));
    };
    const pan = (dx, dy) => {
      steps.push(() => document.querySelector(".canvas__field")
        .dispatchEvent(at("pointerdown", 40, 40)));
      for (let i = 1; i <= 6; i++)
        steps.push(() => canvas.dispatchEvent(at("pointermove", 40 + dx * i, 40 + dy * i)));
      steps.push(() => canvas.dispatchEvent(at("pointerup", 40 + dx * 6, 40 + dy * 6)));
    };
    // Out to the least zoom about the middle, in about a corner, out about the
    // opposite one, with pans across and down between.
    zoomAbout(9, 100, 0.5, 0.5);
    zoomAbout(5, -100, 0.02, 0.03);
    pan(-90, -60);
    zoomAbout(6, 100, 0.98, 0.97);
    pan(80, 70);
    zoomAbout(4, -100, 0.9, 0.1);
    zoomAbout(4, 100, 0.1, 0.9);
    const frames = [];
    // Drawn as an overview, each card must still show at least its box.
    const boxless = () => {
      if (!document.querySelector(".canvas__field").hasAttribute("data-overview")) return null;
      let count = 0;
      for (const w of document.querySelectorAll(".canvas__atom-wrapper"))
        if (getComputedStyle(w).backgroundColor === "rgba(0, 0, 0, 0)" &&
            getComputedStyle(w.firstElementChild).visibility !== "visible") count++;
      return count;
    };
    const check = () => { const state = (() => { ${drawnState} })();
      frames.push({ zoom: state.zoom, visible: state.visible, missing: state.missing,
                    misplaced: state.misplaced, boxless: boxless() }); };
    await new Promise((resolve) => {
      let next = 0;
      const frame = () => {
        check();
        if (next === steps.length) return resolve();
        steps[next++]();
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    return frames;`,
  );
  const zooms = result.map((f) => f.zoom);
  assert.ok(
    Math.min(...zooms) < 0.2 && Math.max(...zooms) === 0.8,
    `the zoom went out and back: ${zooms.join(" ")}`,
  );
  assert.ok(
    result.every((f) => f.visible > 0),
    "cards were in view at every frame",
  );
  const wrong = result.filter(
    (f) => f.missing > 0 || f.misplaced > 0 || f.boxless > 0,
  );
  assert.deepEqual(
    wrong,
    [],
    `frames with cards in view not drawn, misplaced or without their box`,
  );
  assert.ok(
    result.some((f) => f.boxless !== null),
    "the run below zoom 0.5 was drawn as an overview",
  );
  // At rest every card is drawn in full again.
  const rested = await tavro.execute(waiting`
    for (let i = 0; i < 12; i++) ${frames}
    const cards = [...document.querySelectorAll(".atom-card")];
    return { overview: document.querySelector(".canvas__field").hasAttribute("data-overview"),
             cards: cards.length,
             hidden: cards.filter((c) => getComputedStyle(c).visibility !== "visible").length };`);
  assert.ok(rested.cards > 0, "cards are drawn at rest");
  assert.deepEqual(
    { overview: rested.overview, hidden: rested.hidden },
    { overview: false, hidden: 0 },
    "the look at rest",
  );
  await fitBig();
});

// Back to the fitted view the tests below start from.
async function fitBig() {
  await tavro.execute(
    `document.querySelector('[title="Fit all atoms in view"]').click();`,
  );
  await tavro.waitFor(
    async () => (await tavro.execute(drawnState)).zoom === 0.8,
    5000,
    "the fit",
  );
  await tavro.execute(waiting`${frames}`);
}

test("a group drag of the root moves every atom of its subtree, drawn or not, and one undo takes it back", async () => {
  const result = await tavro.execute(
    waiting`
    const { atoms, history, sessions } = window.__TAVRO_TEST__;
    const [rootId] = arguments;
    const list = atoms.atoms.filter((a) => a.session_id === sessions.activeSessionId);
    const before = new Map(list.map((a) => [a.id, { ...atoms.positions.get(a.id) }]));
    const drawnBefore = document.querySelectorAll(".canvas__atom-wrapper").length;
    const canvas = document.querySelector(".canvas");
    const card = document.querySelector('.canvas__atom-wrapper[data-atom-id="' + rootId + '"]');
    const box = card.getBoundingClientRect();
    const at = (type, dx, dy) => new PointerEvent(type, { bubbles: true, cancelable: true,
      clientX: box.left + 6 + dx, clientY: box.top + 6 + dy, pointerId: 1,
      pointerType: "mouse", isPrimary: true, shiftKey: true });
    const steps = history._stack.length;
    // "scale(z)"
    const zoom = parseFloat(document.querySelector(".canvas__field").style.transform.slice(6));
    card.dispatchEvent(at("pointerdown", 0, 0));
    canvas.dispatchEvent(at("pointermove", 20, 0));
    canvas.dispatchEvent(at("pointermove", 40, 32));
    canvas.dispatchEvent(at("pointerup", 40, 32));
    const moves = new Set();
    for (const a of list) {
      const b = before.get(a.id), p = atoms.positions.get(a.id);
      moves.add((p.x - b.x).toFixed(6) + "," + (p.y - b.y).toFixed(6));
    }
    const stepsAfterDrop = history._stack.length - steps;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true,
      bubbles: true, cancelable: true }));
    const restoredCount = () => list.filter((a) => {
      const b = before.get(a.id), p = atoms.positions.get(a.id);
      return p && p.x === b.x && p.y === b.y;
    }).length;
    const end = Date.now() + 10000;
    while (restoredCount() < list.length && Date.now() < end)
      await new Promise((r) => setTimeout(r, 50));
    const restored = restoredCount();
    return { total: list.length, drawnBefore, moves: [...moves], stepsAfterDrop, restored, zoom };`,
    [big.root],
  );
  assert.ok(result.drawnBefore < result.total / 2, JSON.stringify(result));
  // 40 by 32 screen pixels at the view's zoom, the same for every member.
  assert.deepEqual(result.moves, [
    `${(40 / result.zoom).toFixed(6)},${(32 / result.zoom).toFixed(6)}`,
  ]);
  assert.equal(result.stepsAfterDrop, 1);
  assert.equal(result.restored, result.total);
});

test("keeps a Skia link to a card that is not drawn and draws it when the card comes into view", async () => {
  const result = await tavro.execute(
    waiting`
    const { atoms, skia, sessions } = window.__TAVRO_TEST__;
    const [rootId, lastId] = arguments;
    const drawn = (id) =>
      document.querySelector('.canvas__atom-wrapper[data-atom-id="' + id + '"]');
    const lastDrawnBefore = drawn(lastId) !== null;
    await skia.createLink(rootId, lastId, sessions.activeSessionId);
    atoms.skiaActive = true;
    ${frames}
    const kept = skia.sessionLinks.some((l) => l.from_id === rootId && l.to_id === lastId);
    const canvas = document.querySelector(".canvas");
    const root = drawn(rootId);
    const zoom = 0.8;
    // Field place of the last card from the root card's place on the field.
    const rootAt = atoms.positions.get(rootId), lastAt = atoms.positions.get(lastId);
    const fx = parseFloat(root.style.left) + (lastAt.x - rootAt.x);
    const fy = parseFloat(root.style.top) + (lastAt.y - rootAt.y);
    canvas.scrollLeft = (fx + 130) * zoom - canvas.clientWidth / 2;
    canvas.scrollTop = (fy + 25) * zoom - canvas.clientHeight / 2;
    ${frames}
    const last = drawn(lastId);
    const centre = last && { x: fx + 130, y: fy + last.offsetHeight / 2 };
    const path = document.querySelector(".canvas__skia-line")?.getAttribute("d") ?? "";
    const ends = [...path.matchAll(/[ML](-?[\\d.e+-]+) (-?[\\d.e+-]+)/g)]
      .map((m) => ({ x: Number(m[1]), y: Number(m[2]) }));
    const reaches = centre !== null &&
      ends.some((e) => Math.abs(e.x - centre.x) < 1 && Math.abs(e.y - centre.y) < 1);
    atoms.skiaActive = false;
    return { lastDrawnBefore, kept, lastDrawnAfter: last !== null, reaches, path: path.slice(0, 80) };`,
    [big.root, big.last],
  );
  assert.equal(result.lastDrawnBefore, false);
  assert.equal(result.kept, true);
  assert.equal(result.lastDrawnAfter, true);
  assert.equal(result.reaches, true, JSON.stringify(result));
});

test("with an entry on the clipboard the SKIA button takes the press at its centre, and the column's empty part lets presses through", async () => {
  const result = await tavro.execute(
    waiting`
    const { clipboard } = window.__TAVRO_TEST__;
    const [id] = arguments;
    clipboard.copy(id);
    ${frames}
    const skia = document.querySelector('[title="Toggle Skia connection layer"]');
    const box = skia.getBoundingClientRect();
    const centre = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const column = document.querySelector(".canvas__controls").getBoundingClientRect();
    const beside = document.elementFromPoint(box.left - 12, box.top + box.height / 2);
    const chips = document.querySelectorAll(".canvas__clip").length;
    clipboard.remove(0);
    return { chips, centreIsSkia: centre === skia, columnWider: column.left < box.left - 12,
             besideInColumn: beside?.closest(".canvas__controls") !== null,
             besideIsCanvas: beside?.closest(".canvas") !== null };`,
    [big.last],
  );
  assert.equal(result.chips, 1);
  assert.equal(result.centreIsSkia, true);
  assert.equal(result.columnWider, true);
  assert.equal(result.besideInColumn, false);
  assert.equal(result.besideIsCanvas, true);
});
