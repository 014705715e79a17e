// How the views move and size themselves in the real window: full screen, the
// automatic fit, centring on an inserted atom, where an inserted atom's popup
// opens, and the settings dialog's close button in touch mode.

import assert from "node:assert/strict";
import { test } from "node:test";

import { atomTreeSource, sleep, startTavro } from "./harness.mjs";

// The view as the user sees it: the field's zoom and the scroll offsets.
const VIEW = `
  const c = document.querySelector(".canvas");
  const f = document.querySelector(".canvas__field");
  return { zoom: f ? f.style.transform : null, left: c.scrollLeft, top: c.scrollTop };`;

// Where a card's point lies on screen against the canvas's middle, in px.
const OFF_CENTRE = `
  const [id, dy] = arguments;
  const canvas = document.querySelector(".canvas");
  const c = canvas.getBoundingClientRect();
  const card = document.querySelector('.atom-card[data-atom-id="' + id + '"]');
  if (!card) return null;
  const r = card.getBoundingClientRect();
  const zoom = r.width / card.offsetWidth;
  // The middle of the area the scrollbars leave.
  return { x: r.left + r.width / 2 - (c.left + canvas.clientWidth / 2),
           y: r.top + dy * zoom - (c.top + canvas.clientHeight / 2) };`;

/** Waits until the view stops moving (smooth scrolls take a few frames). */
async function settledView(tavro) {
  let last = await tavro.execute(VIEW);
  for (let i = 0; i < 50; i++) {
    await sleep(150);
    const now = await tavro.execute(VIEW);
    if (JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
  return last;
}

async function withTavro(body) {
  const tavro = await startTavro();
  try {
    await tavro.waitForCards();
    await tavro.waitFor(
      async () => (await tavro.execute(VIEW)).zoom === "scale(0.8)",
      10000,
      "the first automatic fit",
    );
    await body(tavro);
  } finally {
    await tavro.stop();
  }
}

test("full screen hides the header and the input bar, and the canvas takes their height", async () => {
  await withTavro(async (tavro) => {
    await tavro.click('.canvas__control[title="Fullscreen"]');
    await tavro.waitFor(
      () => tavro.execute("return document.fullscreenElement !== null"),
      5000,
      "full screen",
    );
    const shown = await tavro.waitFor(
      async () => {
        const s = await tavro.execute(`
        const display = (sel) => getComputedStyle(document.querySelector(sel)).display;
        return { header: display(".app__header"), input: display(".input-bar"),
                 canvas: document.querySelector(".canvas-region").getBoundingClientRect().height,
                 window: innerHeight,
                 exit: !!document.querySelector('.canvas__control[title="Exit fullscreen"]') };`);
        return s.canvas === s.window && s.exit ? s : null;
      },
      5000,
      "the canvas at the window's height and the exit button",
    );
    assert.deepEqual(
      { header: shown.header, input: shown.input },
      { header: "none", input: "none" },
    );
    await tavro.click('.canvas__control[title="Exit fullscreen"]');
    await tavro.waitFor(
      () =>
        tavro.execute(
          `return document.fullscreenElement === null &&
             getComputedStyle(document.querySelector(".app__header")).display === "flex"`,
        ),
      5000,
      "the header back after full screen",
    );
  });
});

test("switching between sessions of equal size fits each one once, and a later collapse moves nothing", async () => {
  await withTavro(async (tavro) => {
    // A second session with as many cards as the demonstration session.
    const other = await tavro.execute(
      `${atomTreeSource}
       const { sessions, atoms, database } = window.__TAVRO_TEST__;
       const demo = sessions.activeSessionId;
       const count = atoms.atoms.filter((a) => a.session_id === demo).length;
       const s = sessions.createSession("Same size", { origin: "internal" });
       const list = atomTree(s.id, "Other root", [count - 2]);
       atoms.addAtoms(list);
       return database.saveSession(sessions.sessions.find((x) => x.id === s.id))
         .then(() => database.saveAtoms(atoms.withPositions(list)))
         .then(() => ({ demo, id: s.id, root: list[0].id, same: list.length === count }));`,
    );
    assert.ok(other.same, "the two sessions have as many cards");
    const demoRoot = await tavro.execute(
      `return window.__TAVRO_TEST__.atoms.atoms.find((a) => a.session_id === arguments[0] && !a.parent_id).id`,
      [other.demo],
    );

    for (const [session, root] of [
      [other.demo, demoRoot],
      [other.id, other.root],
    ]) {
      await tavro.openFromHistory(
        await tavro.execute(
          `return window.__TAVRO_TEST__.sessions.sessions.find((s) => s.id === arguments[0]).title`,
          [session],
        ),
      );
      await tavro.waitFor(
        () =>
          tavro.execute(
            `return window.__TAVRO_TEST__.sessions.activeSessionId === arguments[0]`,
            [session],
          ),
        5000,
        "the switch",
      );
      // Both sessions fit at the same zoom, so a settled view says nothing
      // until the fit has moved it: wait for the root to come to the middle.
      // The fit puts the middle of the root's 80 px box in the canvas's middle.
      let off = null;
      await tavro
        .waitFor(
          async () => {
            off = await tavro.execute(OFF_CENTRE, [root, 40]);
            return off && Math.abs(off.x) < 2 && Math.abs(off.y) < 2;
          },
          5000,
          "the root in the middle",
        )
        .catch(() =>
          assert.fail(`the root is off the middle: ${JSON.stringify(off)}`),
        );
      const view = await settledView(tavro);
      assert.equal(view.zoom, "scale(0.8)", "the new session is fitted");
      off = await tavro.execute(OFF_CENTRE, [root, 40]);
      assert.ok(
        Math.abs(off.x) < 2 && Math.abs(off.y) < 2,
        `moved after the fit: ${JSON.stringify(off)}`,
      );
    }

    // A collapse is no reason to fit again.
    await tavro.execute(`window.__TAVRO_TEST__.atoms.setExpanded(null)`);
    const before = await settledView(tavro);
    await tavro.execute(
      `document.querySelector('.atom-card[data-atom-id="' + arguments[0] + '"] .atom-card__collapse').click()`,
      [other.root],
    );
    const after = await settledView(tavro);
    assert.deepEqual(after, before);
  });
});

test("inserting a child centres the view on the new atom", async () => {
  await withTavro(async (tavro) => {
    const { parent, known } = await tavro.execute(`
      const { atoms, sessions } = window.__TAVRO_TEST__;
      const own = atoms.atoms.filter((a) => a.session_id === sessions.activeSessionId);
      const parent = own.find((a) => a.parent_id);
      document.querySelector('.atom-card[data-atom-id="' + parent.id + '"]').click();
      return { parent: parent.id, known: atoms.atoms.map((a) => a.id) };`);
    await settledView(tavro);
    const before = await tavro.execute(OFF_CENTRE, [parent, 25]);
    await tavro.execute(`
      const button = (label) => [...document.querySelectorAll(".atom-card__action-btn")]
        .find((b) => b.textContent.includes(label));
      button("Insert").click();
      return new Promise((r) => requestAnimationFrame(r)).then(() => button("Child").click());`);
    const inserted = await tavro.waitFor(
      () =>
        tavro.execute(
          `return window.__TAVRO_TEST__.atoms.atoms.find((a) => !arguments[0].includes(a.id))?.id`,
          [known],
        ),
      5000,
      "the inserted atom",
    );
    await settledView(tavro);
    const off = await tavro.execute(OFF_CENTRE, [inserted, 25]);
    assert.ok(
      Math.abs(before.y) > 20,
      "the parent was not already in the middle",
    );
    assert.ok(
      Math.abs(off.x) < 2 && Math.abs(off.y) < 2,
      JSON.stringify({ before, off }),
    );
  });
});

test("a blank atom made in an empty session opens its editor below the card when there is room", async () => {
  await withTavro(async (tavro) => {
    await tavro.click(".app__new-session");
    await tavro.waitFor(
      () =>
        tavro.execute(
          `return !!document.querySelector(".canvas__empty-create")`,
        ),
      5000,
      "the empty state",
    );
    await tavro.click(".canvas__empty-create");
    await tavro.waitFor(
      () =>
        tavro.execute(
          `return !!document.querySelector(".atom-card__popup--editing")`,
        ),
      5000,
      "the editor",
    );
    await settledView(tavro);
    // The placement waits for the view to come to rest; give it its frames.
    await sleep(1000);
    const boxes = await tavro.execute(`
      const box = (sel) => { const r = document.querySelector(sel).getBoundingClientRect();
        return { top: r.top, bottom: r.bottom }; };
      return { card: box(".atom-card"), popup: box(".atom-card__popup"), canvas: box(".canvas") };`);
    const room = boxes.canvas.bottom - 8 - boxes.card.bottom;
    assert.ok(
      room > boxes.popup.bottom - boxes.popup.top + 6,
      JSON.stringify(boxes),
    );
    assert.ok(boxes.popup.top > boxes.card.bottom, JSON.stringify(boxes));
  });
});

test("touch mode makes the settings dialog's close button a finger's size", async () => {
  await withTavro(async (tavro) => {
    await tavro.execute(`window.__TAVRO_TEST__.settings.forceTouch = true`);
    await tavro.click(".app__settings");
    const size = await tavro.waitFor(
      () =>
        tavro.execute(`
          const b = document.querySelector(".modal--open .settings-modal__close");
          if (!b) return null;
          const r = b.getBoundingClientRect();
          return r.width > 0 ? { width: r.width, height: r.height } : null;`),
      5000,
      "the settings dialog",
    );
    assert.ok(size.width >= 36 && size.height >= 36, JSON.stringify(size));
  });
});

// Each case opens what it looks at, then reads computed styles and boxes in the page.
const distinctLefts = (selector) => `
  return new Set([...document.querySelectorAll(${JSON.stringify(selector)})]
    .map((e) => Math.round(e.getBoundingClientRect().left))).size;`;
const listLook = `
  const list = document.querySelector("#settings-parser-model");
  const s = getComputedStyle(list);
  const page = getComputedStyle(document.body);
  return { size: s.fontSize, native: (s.appearance || s.webkitAppearance) !== "none",
           themeGround: s.backgroundColor === page.backgroundColor,
           themeText: s.color === page.color, cut: s.textOverflow };`;
const LIST_LOOK = {
  size: "12px",
  native: false,
  themeGround: true,
  themeText: true,
  cut: "ellipsis",
};
const openSettingsTab = (tab, theme) => async (tavro) => {
  await tavro.execute(
    `document.documentElement.setAttribute("data-theme", arguments[1]);
     window.__TAVRO_TEST__.settings.parserProvider = "ollama";
     window.__TAVRO_TEST__.settings.parserModel = "qwen3:4b";
     if (!document.querySelector(".modal--open")) document.querySelector(".app__settings").click();`,
    [tab, theme],
  );
  await tavro.waitFor(
    () =>
      tavro.execute(
        `const tab = [...document.querySelectorAll(".settings__tab")]
           .find((t) => t.textContent.trim().toLowerCase() === arguments[0]);
         tab?.click();
         return !!tab && !!document.querySelector(".modal--open");`,
        [tab],
      ),
    5000,
    `the settings tab ${tab}`,
  );
};

const LOOKS = [
  {
    what: "settings lists, dark theme",
    open: openSettingsTab("models", "dark"),
    probe: listLook,
    expected: LIST_LOOK,
  },
  {
    what: "settings lists, light theme",
    open: openSettingsTab("models", "light"),
    probe: listLook,
    expected: LIST_LOOK,
  },
  {
    what: "layout tab check boxes in one column",
    open: openSettingsTab("layout", "dark"),
    probe: distinctLefts('.modal--open .settings-check input[type="checkbox"]'),
    expected: 1,
  },
  {
    what: "help descriptions in one column",
    open: async (tavro) => {
      await tavro.execute(
        `document.querySelector(".modal--open .modal__close")?.click();
         window.dispatchEvent(new KeyboardEvent("keydown", { key: "F1", bubbles: true }));`,
      );
      await tavro.waitFor(
        () =>
          tavro.execute(
            `return !!document.querySelector(".help__description")`,
          ),
        5000,
        "the help",
      );
    },
    probe: distinctLefts(".help__description"),
    expected: 1,
  },
  {
    what: "import choices of one height when one description wraps",
    open: async (tavro) => {
      await tavro.execute(
        `window.dispatchEvent(new KeyboardEvent("keydown", { key: "F1", bubbles: true }));`,
      );
      await tavro.invoke("plugin:event|emit", {
        event: "tavro://extract",
        payload: { html: "<h1>Page</h1><p>Text</p>", source_title: "Page" },
      });
      await tavro.waitFor(
        () =>
          tavro.execute(
            `return !!document.querySelector(".extract-dialog__choice")`,
          ),
        5000,
        "the import dialog",
      );
    },
    probe: `
      const lines = [...document.querySelectorAll(".extract-dialog__desc")]
        .map((d) => Math.round(d.getBoundingClientRect().height));
      return { oneWraps: lines[0] !== lines[1],
               heights: new Set([...document.querySelectorAll(".extract-dialog__choice")]
                 .map((b) => Math.round(b.getBoundingClientRect().height))).size };`,
    expected: { oneWraps: true, heights: 1 },
  },
];

test("the dialogs' looks: theme lists, aligned columns, buttons of one height", async () => {
  await withTavro(async (tavro) => {
    // All cases first, so one run shows every look that differs.
    const seen = {};
    for (const look of LOOKS) {
      await look.open(tavro);
      seen[look.what] = await tavro.execute(look.probe);
    }
    assert.deepEqual(
      seen,
      Object.fromEntries(LOOKS.map((l) => [l.what, l.expected])),
    );
  });
});
