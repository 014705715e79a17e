// Start-up of the real window: the demonstration session is seeded and active,
// the header shows, F1 toggles the help, and the theme and a new session survive
// a restart. Neither the secret store's keys nor an update endpoint are needed.

import assert from "node:assert/strict";
import { test } from "node:test";

import { newHome, startTavro } from "./harness.mjs";

// Resolves once the start-up sequence has loaded the first session's atoms.
const started = `
  const { sessions, atoms } = window.__TAVRO_TEST__;
  const id = sessions.activeSessionId;
  return id !== null && atoms.atoms.some((a) => a.session_id === id);`;

const state = `
  const { sessions, atoms, history } = window.__TAVRO_TEST__;
  const root = document.documentElement;
  return {
    active: sessions.activeSessionId,
    listed: sessions.sessions.map((s) => [s.id, s.title, s.pinned]),
    demoAtoms: atoms.atoms.filter((a) => a.session_id === "demo").length,
    canUndo: history.canUndo,
    theme: root.getAttribute("data-theme"),
    header: [...document.querySelectorAll(".app__header > *")].map((e) => e.className.split(" ")[0]),
    brand: document.querySelector(".app__brand")?.textContent,
    inputBar: !!document.querySelector(".input-bar"),
    help: document.querySelector(".app")?.getAttribute("data-help-visible"),
  };`;

const pressF1 = `
  const input = document.createElement("input");
  document.body.appendChild(input);
  input.focus();
  // Typed in a text field: F1 still belongs to the window.
  input.dispatchEvent(new KeyboardEvent("keydown", { key: "F1", bubbles: true, cancelable: true }));
  input.remove();
  return document.querySelector(".app").getAttribute("data-help-visible");`;

test("start-up seeds and activates the demonstration session, and a restart keeps the theme", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  try {
    await first.waitFor(
      () => first.execute(started),
      15000,
      "the first session's atoms",
    );
    const got = await first.execute(state);
    assert.equal(got.active, "demo");
    assert.equal(got.listed[0][0], "demo");
    assert.equal(got.listed[0][2], true);
    assert.equal(got.demoAtoms, 7);
    assert.equal(got.canUndo, false, "one snapshot only");
    assert.equal(got.theme, "dark");
    assert.equal(got.brand, "Tavro");
    assert.deepEqual(got.header, [
      "app__history-toggle",
      "app__new-session",
      "app__brand",
      "app__settings",
      "app__media-toggle",
    ]);
    assert.equal(got.inputBar, true);
    assert.equal(got.help, "false");

    assert.equal(await first.execute(pressF1), "true");
    assert.equal(await first.execute(pressF1), "false");

    // What the settings dialog's theme switch writes; a new session from "+".
    await first.execute(`localStorage.setItem("tavro-theme", "light");
      document.querySelector(".app__new-session").click();`);
    await first.waitFor(
      () =>
        first.execute(`return (async () => {
          const s = await window.__TAVRO_TEST__.database.loadSessions();
          return s.some((r) => r.title === "New session");
        })();`),
      10000,
      "the new session to be stored",
    );
  } finally {
    await first.stop();
  }

  const second = await startTavro({ home });
  try {
    await second.waitFor(
      () => second.execute(started),
      15000,
      "the first session's atoms",
    );
    const got = await second.execute(state);
    assert.equal(got.active, "demo");
    assert.equal(got.demoAtoms, 7);
    assert.equal(got.theme, "light");
    assert.deepEqual(
      got.listed.map(([, title, pinned]) => [title, pinned]).slice(1),
      [["New session", false]],
    );
  } finally {
    await second.stop();
  }
});

test("a page sent as the extract event asks how to import it and becomes a stored extension session", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitFor(
      () => tavro.execute(started),
      15000,
      "the first session's atoms",
    );
    const page = {
      html: "<h1>Field guide</h1><p>Intro.</p><h2>Birds</h2><p>Many.</p><h2>Trees</h2><p>Tall.</p>",
      source_url: "https://example.org/guide",
      source_title: "Field guide",
    };
    // The page listener is start-up's last step, a few bridge calls after the
    // atoms show; an event sent before it is lost, so send until the dialog opens.
    const dialog = await tavro.waitFor(
      async () => {
        const shown =
          await tavro.execute(`const d = document.querySelector(".extract-dialog");
          return d && [d.querySelector(".extract-dialog__title").textContent,
                       d.querySelector(".extract-dialog__page-title").textContent];`);
        if (shown) return shown;
        await tavro.invoke("plugin:event|emit", {
          event: "tavro://extract",
          payload: page,
        });
        return null;
      },
      10000,
      "the import dialog",
    );
    assert.deepEqual(dialog, ["How to import this page?", "Field guide"]);

    await tavro.execute(
      `document.querySelector(".extract-dialog__choice").click();`,
    );
    const stored = await tavro.waitFor(
      () =>
        tavro.execute(`return (async () => {
          const { sessions, database } = window.__TAVRO_TEST__;
          const active = sessions.activeSession;
          if (!active || active.id === "demo") return null;
          const atoms = await database.loadAtoms(active.id);
          if (atoms.length === 0) return null;
          const record = (await database.loadSessions()).find((s) => s.id === active.id);
          return { record, root: atoms.find((a) => a.parent_id === null).title, count: atoms.length,
            inputBar: !!document.querySelector(".input-bar"),
            mode: document.querySelector(".app__mode-label")?.textContent };
        })();`),
      10000,
      "the page's atoms to be stored",
    );
    assert.equal(stored.record.origin, "extension");
    assert.equal(stored.record.title, "Field guide");
    assert.equal(stored.record.url, "https://example.org/guide");
    assert.equal(stored.root, "Field guide");
    assert.ok(stored.count > 1);
    assert.equal(stored.inputBar, false);
    assert.equal(stored.mode, "mode: syntactic");
  } finally {
    await tavro.stop();
  }
});
