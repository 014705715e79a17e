// A new user's first hour in the real window: the first answer kept and
// readable, the glyphs and lists drawn as meant, and failures that say so.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { ROOT, newHome, sleep, startTavro } from "./harness.mjs";
import { startFakeModelServer } from "./fakeModelServer.mjs";

const ANSWER = [
  "# Planning a garden",
  "",
  "## Soil",
  "Test the soil first.",
  "",
  "## Light",
  "Most vegetables need six hours of sun.",
].join("\n");

let model;
before(async () => {
  model = await startFakeModelServer(ANSWER);
});
after(() => model.close());

async function started(options) {
  const tavro = await startTavro(options);
  await tavro.waitForStartUp();
  return tavro;
}

async function sendPrompt(tavro, prompt) {
  await tavro.execute(`document.querySelector(".input-bar__trigger").click();`);
  await tavro.waitFor(() =>
    tavro.execute("return !!document.querySelector('.input-popup__textarea');"),
  );
  await tavro.execute(
    `const area = document.querySelector(".input-popup__textarea");
     area.value = arguments[0];
     area.dispatchEvent(new Event("input", { bubbles: true }));
     area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));`,
    [prompt],
  );
}

const SESSION_ATOMS = `
  const { atoms, sessions } = window.__TAVRO_TEST__;
  return atoms.atoms.filter((a) => a.session_id === sessions.activeSessionId)
    .map((a) => ({ id: a.id, title: a.title }));`;

test("a first prompt in the demonstration session gets a session of its own that is readable and survives a restart", async () => {
  const home = newHome();
  let tavro = await started({ home });
  let answered;
  try {
    const demo = await tavro.execute(`
      const { atoms, sessions } = window.__TAVRO_TEST__;
      sessions.activeModel = "ollama";
      return { id: sessions.activeSessionId,
               titles: atoms.atoms.filter((a) => a.session_id === "demo").map((a) => a.title) };`);
    assert.equal(demo.id, "demo");
    model.requests.length = 0;
    await sendPrompt(tavro, "How do I plan a garden?");
    answered = await tavro.waitFor(
      async () => {
        const list = await tavro.execute(SESSION_ATOMS);
        return list.length === 4 ? list : null;
      },
      20000,
      "the answer's atoms",
    );
    const state = await tavro.execute(`
      const { atoms, sessions } = window.__TAVRO_TEST__;
      return { id: sessions.activeSessionId, title: sessions.activeSession.title,
               demo: atoms.atoms.filter((a) => a.session_id === "demo").map((a) => a.title) };`);
    assert.notEqual(state.id, "demo");
    assert.equal(state.title, "How do I plan a garden?");
    assert.deepEqual(state.demo, demo.titles);

    // The section's popup shows its text, which lives in raw_content.
    const soil = answered.find((a) => a.title === "Soil");
    await tavro.execute(
      `document.querySelector('[data-atom-id="' + arguments[0] + '"] .atom-card__title').click();`,
      [soil.id],
    );
    const shown = await tavro.waitFor(() =>
      tavro.execute(
        `return document.querySelector('[data-atom-id="' + arguments[0] + '"] .atom-card__body-text')?.textContent;`,
        [soil.id],
      ),
    );
    assert.equal(shown, "## Soil\nTest the soil first.");

    // The analysis gets the answer's text, not only its titles.
    model.requests.length = 0;
    await tavro.execute(
      `document.querySelector('[title="Analyze this session with AI"]').click();`,
    );
    await tavro.waitFor(() =>
      tavro.execute("return !!document.querySelector('.analyze__question');"),
    );
    await tavro.execute(`
      const area = document.querySelector(".analyze__question");
      area.value = "What first?";
      area.dispatchEvent(new Event("input", { bubbles: true }));
      area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));`);
    await tavro.waitFor(
      () => model.requests.length === 1,
      10000,
      "the analysis request",
    );
    const sent = JSON.stringify(model.requests[0].body.messages);
    assert.match(sent, /Test the soil first\./);
    assert.match(sent, /Most vegetables need six hours of sun\./);
    await tavro.waitFor(() =>
      tavro.execute(
        "return document.querySelector('.analyze__send')?.textContent.trim() === 'Send';",
      ),
    );
  } finally {
    await tavro.stop();
  }

  tavro = await started({ home });
  try {
    const restored = await tavro.execute(
      `const { database, sessions } = window.__TAVRO_TEST__;
       const mine = sessions.sessions.find((s) => s.title === "How do I plan a garden?");
       if (!mine) return null;
       return Promise.all([database.loadAtoms(mine.id), database.loadAtoms("demo")]).then(
         ([atoms, demo]) => ({ atoms: atoms.map((a) => a.title).sort(), demo: demo.length,
                               first: sessions.sessions[0].id }));`,
    );
    assert.ok(restored, "the answer's session is listed after the restart");
    assert.deepEqual(restored.atoms, [
      "Light",
      "Planning a garden",
      "Planning a garden",
      "Soil",
    ]);
    assert.equal(restored.demo, 7);
    assert.equal(restored.first, "demo");
  } finally {
    await tavro.stop();
  }
});

// Whether the card's box lies inside the canvas's visible box.
const CARD_IN_VIEW = `
  const card = document.querySelector('[data-atom-id="' + arguments[0] + '"]');
  const view = document.querySelector(".canvas").getBoundingClientRect();
  if (!card) return false;
  const box = card.getBoundingClientRect();
  return box.left >= view.left && box.right <= view.right &&
         box.top >= view.top && box.bottom <= view.bottom;`;

test("a failed turn's Error card is brought into view, with the zoom kept", async () => {
  const tavro = await started();
  try {
    await tavro.execute(
      `window.__TAVRO_TEST__.sessions.activeModel = "ollama";`,
    );
    await sendPrompt(tavro, "How do I plan a garden?");
    await tavro.waitFor(
      async () => (await tavro.execute(SESSION_ATOMS)).length === 4,
      20000,
      "the first answer",
    );
    // Scrolled to the field's corner once the new session's fit has settled: a
    // card placed below the answer is out of view there.
    const atCorner = () =>
      tavro.execute(`
        const canvas = document.querySelector(".canvas");
        canvas.scrollLeft = 0;
        canvas.scrollTop = 0;
        return new Promise((done) => setTimeout(() =>
          done(canvas.scrollLeft === 0 && canvas.scrollTop === 0), 300));`);
    await tavro.waitFor(atCorner, 5000, "the view to stay at the corner");
    const zoom = await tavro.execute(
      `return document.querySelector("[data-canvas-field]").style.transform;`,
    );
    model.failWith = 500;
    await sendPrompt(tavro, "Will this fail?");
    const error = await tavro.waitFor(
      () =>
        tavro.execute(
          `return window.__TAVRO_TEST__.atoms.atoms.find((a) => a.title === "Error") ?? null;`,
        ),
      15000,
      "the Error card",
    );
    assert.equal(error.body, "500 model broke");
    await tavro.waitFor(
      () => tavro.execute(CARD_IN_VIEW, [error.id]),
      5000,
      "the card in view",
    );
    assert.equal(
      await tavro.execute(
        `return document.querySelector("[data-canvas-field]").style.transform;`,
      ),
      zoom,
    );
  } finally {
    model.failWith = null;
    await tavro.stop();
  }
});

test("DeepSearch without the parser's key says so on the card", async () => {
  const tavro = await started();
  try {
    const id = "00000001-0000-4000-8000-000000000002";
    await tavro.execute(
      `
      Object.assign(window.__TAVRO_TEST__.settings, { parserMode: "manual", parserProvider: "gpt" });
      document.querySelector('[data-atom-id="' + arguments[0] + '"] .atom-card__title').click();`,
      [id],
    );
    await tavro.waitFor(() =>
      tavro.execute(`return [...document.querySelectorAll(".atom-card__popup button")]
        .some((b) => b.textContent.includes("DeepSearch"));`),
    );
    await tavro.execute(`[...document.querySelectorAll(".atom-card__popup button")]
      .find((b) => b.textContent.includes("DeepSearch")).click();`);
    const notice = await tavro.waitFor(() =>
      tavro.execute(
        `const el = document.querySelector('[data-atom-id="' + arguments[0] + '"] .atom-card__notice');
         return el && el.getBoundingClientRect().height > 0 ? el.textContent : null;`,
        [id],
      ),
    );
    assert.equal(notice, "No OpenAI API key configured. Add it in Settings.");
  } finally {
    await tavro.stop();
  }
});

test("a failed session import shows its reason in the history panel until the next action", async () => {
  const home = newHome();
  const bad = join(home, "broken.tavro.json");
  writeFileSync(bad, "not json");
  const tavro = await started({ home });
  try {
    await tavro.invoke("plugin:dialog|test_queue_answers", { answers: [bad] });
    await tavro.execute(
      `document.querySelector(".app__history-toggle").click();`,
    );
    await tavro.waitFor(() =>
      tavro.execute(
        "return !!document.querySelector('.history-panel__import');",
      ),
    );
    await tavro.execute(
      `document.querySelector(".history-panel__import").click();`,
    );
    const shown = await tavro.waitFor(() =>
      tavro.execute(`const el = document.querySelector(".history-panel__import-error");
        return el && el.getBoundingClientRect().height > 0 ? el.textContent : null;`),
    );
    assert.equal(shown, "Invalid Tavro file: not valid JSON");
    await tavro.execute(
      `document.querySelector(".history-panel__info").click();`,
    );
    await tavro.waitFor(() =>
      tavro.execute(
        `return !document.querySelector(".history-panel__import-error");`,
      ),
    );
  } finally {
    await tavro.stop();
  }
});

test("a semantic page import without the parser's key says so in the import dialog", async () => {
  const tavro = await started();
  try {
    const origin = "chrome-extension://abcdefghijklmnop";
    let token = null;
    for (let i = 0; i < 50 && token === null; i++) {
      try {
        const answer = await fetch("http://127.0.0.1:11420/token", {
          headers: { Origin: origin },
        });
        if (answer.ok) token = await answer.text();
      } catch {
        await sleep(100);
      }
    }
    assert.ok(token, "the extension server answers");
    const posted = await fetch("http://127.0.0.1:11420/extract", {
      method: "POST",
      headers: {
        Origin: origin,
        "Content-Type": "application/json",
        Authorization: `Bearer ${token}`,
      },
      body: JSON.stringify({
        html: "<h1>Docs</h1><h2>A</h2><p>a</p>",
        source_title: "Docs",
      }),
    });
    assert.equal(posted.ok, true);
    await tavro.waitFor(() =>
      tavro.execute("return !!document.querySelector('.extract-dialog');"),
    );
    const before = await tavro.execute(
      "return window.__TAVRO_TEST__.sessions.sessions.length;",
    );
    await tavro.execute(
      `document.querySelectorAll(".extract-dialog__choice")[1].click();`,
    );
    const notice = await tavro.waitFor(() =>
      tavro.execute(`const el = document.querySelector(".extract-dialog__notice");
        return el && el.getBoundingClientRect().height > 0 ? el.textContent : null;`),
    );
    assert.equal(
      notice,
      "The semantic import needs the parser's API key. No Anthropic API key configured. Add it in Settings.",
    );
    assert.equal(
      await tavro.execute(
        "return window.__TAVRO_TEST__.sessions.sessions.length;",
      ),
      before,
    );
  } finally {
    await tavro.stop();
  }
});

// Every character the shipped interface holds beyond ASCII, but for invisible ones.
function interfaceGlyphs() {
  const dist = join(ROOT, "build/ui/dist");
  const texts = [readFileSync(join(dist, "index.html"), "utf8")];
  for (const name of readdirSync(join(dist, "assets")))
    if (/\.(js|css)$/.test(name))
      texts.push(readFileSync(join(dist, "assets", name), "utf8"));
  const found = new Set();
  for (const text of texts) {
    for (const c of text.match(/[^\x00-\x7F]/gu) ?? []) found.add(c);
    for (const [, hex] of text.matchAll(/\\u([0-9a-fA-F]{4})/g))
      found.add(String.fromCharCode(parseInt(hex, 16)));
  }
  return [...found].filter(
    (c) => /[^\p{Cc}\p{Cf}\p{Z}\p{Cs}]/u.test(c) && c.charCodeAt(0) > 0x7f,
  );
}

test("every glyph of the interface is drawn by an installed font, not as the missing-glyph box", async () => {
  const glyphs = interfaceGlyphs();
  assert.ok(
    glyphs.includes("⚙") && glyphs.includes("…"),
    "the bundle's glyphs are found",
  );
  const tavro = await started();
  try {
    const drawn = await tavro.execute(
      `const [glyphs, missing] = arguments;
       const font = "32px " + getComputedStyle(document.documentElement).fontFamily;
       const draw = (text) => {
         const canvas = document.createElement("canvas");
         canvas.width = 64; canvas.height = 64;
         const g = canvas.getContext("2d");
         g.font = font;
         g.fillStyle = "#000";
         g.fillText(text, 8, 44);
         return { width: g.measureText(text).width, pixels: g.getImageData(0, 0, 64, 64).data.join(",") };
       };
       const box = draw(missing);
       return { box: { width: box.width, inked: /[^0,]/.test(box.pixels) },
                glyphs: glyphs.map((c) => { const d = draw(c);
                  return { c, width: d.width, box: d.pixels === box.pixels }; }) };`,
      [glyphs, "\u{24D8}"],
    );
    // The reference is the box itself: inked, with a width.
    assert.ok(drawn.box.inked && drawn.box.width > 0);
    const bad = drawn.glyphs
      .filter((g) => g.box || !(g.width > 0))
      .map((g) => g.c);
    assert.deepEqual(bad, []);
  } finally {
    await tavro.stop();
  }
});

test("the Models tab's lists stay inside their rows for every parser provider", async () => {
  const tavro = await started();
  try {
    await tavro.execute(`document.querySelector(".app__settings").click();`);
    await tavro.waitFor(() =>
      tavro.execute(
        "return !!document.querySelector('#settings-parser-model');",
      ),
    );
    for (const provider of ["claude", "gpt", "gemini", "ollama"]) {
      const fit = await tavro.execute(
        `const choose = document.querySelector("#settings-parser-provider");
         choose.value = arguments[0];
         choose.dispatchEvent(new Event("change", { bubbles: true }));
         return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => {
           const popup = document.querySelector("#settings-panel").closest(".modal__popup");
           const body = document.querySelector(".settings__body");
           const lists = [...document.querySelectorAll(".settings__body select")].map((s) => {
             const row = s.closest(".settings-row").getBoundingClientRect();
             const box = s.getBoundingClientRect();
             return { id: s.id, inside: box.left >= row.left - 0.5 && box.right <= row.right + 0.5 };
           });
           const edge = popup.getBoundingClientRect();
           done({ model: document.querySelector("#settings-parser-model option:checked")?.textContent,
                  lists, scrolls: body.scrollWidth > body.clientWidth,
                  outside: [...document.querySelectorAll(".settings__body select")]
                    .some((s) => s.getBoundingClientRect().right > edge.right) });
         })));`,
        [provider],
      );
      assert.deepEqual(
        fit.lists.filter((l) => !l.inside).map((l) => l.id),
        [],
        `${provider}: ${fit.model}`,
      );
      assert.equal(fit.scrolls, false, provider);
      assert.equal(fit.outside, false, provider);
    }
  } finally {
    await tavro.stop();
  }
});

test("switching forced touch mode widens and narrows the scrollbars that are there at once", async () => {
  const tavro = await started();
  try {
    const width = (force) =>
      tavro.execute(
        `window.__TAVRO_TEST__.settings.forceTouch = arguments[0];
         return new Promise((done) => requestAnimationFrame(() => {
           const canvas = document.querySelector(".canvas");
           done(canvas.offsetWidth - canvas.clientWidth - canvas.clientLeft * 2);
         }));`,
        [force],
      );
    assert.equal(await width(false), 4);
    assert.equal(await width(true), 8);
    assert.equal(await width(false), 4);
  } finally {
    await tavro.stop();
  }
});

test("reveal_item_in_dir hands a picked path to the file manager on the session bus and refuses others", async () => {
  const home = newHome();
  const picked = join(home, "picked.tavro.json");
  writeFileSync(picked, "{}");
  const manager = spawn(
    join(ROOT, "build/tests/e2e/tavro-fake-file-manager"),
    [],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  let calls = "";
  manager.stdout.on("data", (d) => (calls += d));
  const tavro = await started({ home });
  try {
    await tavro.waitFor(
      () => calls.startsWith("ready\n"),
      5000,
      "the fake file manager",
    );
    const refused = await tavro.invoke("plugin:opener|reveal_item_in_dir", {
      path: picked,
    });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^forbidden path: /);

    await tavro.invoke("plugin:dialog|test_queue_answers", {
      answers: [picked],
    });
    assert.deepEqual(await tavro.invoke("plugin:dialog|open", {}), {
      ok: true,
      value: picked,
    });
    assert.deepEqual(
      await tavro.invoke("plugin:opener|reveal_item_in_dir", { path: picked }),
      {
        ok: true,
        value: null,
      },
    );
    await tavro.waitFor(
      () => calls.split("\n").length > 2,
      5000,
      "the ShowItems call",
    );
    assert.deepEqual(calls.split("\n").filter(Boolean), [
      "ready",
      `file://${picked}`,
    ]);
  } finally {
    await tavro.stop();
    manager.kill();
  }
});
