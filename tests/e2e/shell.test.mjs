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
    await first.waitFor(() => first.execute(started), 15000, "the first session's atoms");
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
    await second.waitFor(() => second.execute(started), 15000, "the first session's atoms");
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
