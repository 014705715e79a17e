// The main road in the real window: a prompt typed into the input bar is sent to
// the local model server (a fake on its fixed port 11434), and the answer becomes
// a tree of atoms on the canvas and in the database.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startTavro } from "./harness.mjs";
import { startFakeModelServer } from "./fakeModelServer.mjs";

const ANSWER = [
  "# Planning a garden",
  "",
  "## Soil",
  "Test the soil first.",
  "",
  "## Light",
  "Most vegetables need six hours of sun.",
  "",
  "## Water",
  "Water deeply and rarely.",
].join("\n");

let model;
before(async () => {
  model = await startFakeModelServer(ANSWER);
});
after(() => model.close());

test("a chat turn through the input bar becomes stored atoms on the canvas", async () => {
  const tavro = await startTavro();
  try {
    await tavro.waitForStartUp();
    await tavro.execute(`
      window.__TAVRO_TEST__.sessions.activeModel = "ollama";
      document.querySelector(".app__new-session").click();`);
    await tavro.waitFor(() =>
      tavro.execute(
        "return window.__TAVRO_TEST__.sessions.activeSessionId !== 'demo';",
      ),
    );
    await tavro.execute(
      `document.querySelector(".input-bar__trigger").click();`,
    );
    await tavro.waitFor(() =>
      tavro.execute(
        "return !!document.querySelector('.input-popup__textarea');",
      ),
    );
    await tavro.execute(`
      const area = document.querySelector(".input-popup__textarea");
      area.value = "How do I plan a garden?";
      area.dispatchEvent(new Event("input", { bubbles: true }));
      area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));`);

    const state = await tavro.waitFor(
      () =>
        tavro.execute(`
          const { atoms, sessions } = window.__TAVRO_TEST__;
          const id = sessions.activeSessionId;
          const mine = atoms.atoms.filter((a) => a.session_id === id);
          if (mine.length < 5) return null;
          return { id, title: sessions.activeSession?.title,
                   titles: mine.map((a) => a.title), cards: document.querySelectorAll(".atom-card").length };`),
      20000,
      "the answer's atoms",
    );
    assert.notEqual(state.id, "demo");
    // The session made by "+" is renamed after the first prompt.
    assert.equal(state.title, "How do I plan a garden?");
    // The root takes the first heading's text; "#" and "##" sections sit below it.
    assert.deepEqual(state.titles, [
      "Planning a garden",
      "Planning a garden",
      "Soil",
      "Light",
      "Water",
    ]);
    assert.equal(state.cards, 5);

    const stored = await tavro.waitFor(() =>
      tavro.execute(
        `return window.__TAVRO_TEST__.database.loadAtoms(arguments[0]).then((l) => l.length === 5 ? l.map((a) => a.title) : null);`,
        [state.id],
      ),
    );
    assert.deepEqual(stored.sort(), [
      "Light",
      "Planning a garden",
      "Planning a garden",
      "Soil",
      "Water",
    ]);

    assert.equal(model.requests.length, 1);
    assert.equal(model.requests[0].path, "/v1/chat/completions");
    const sent = model.requests[0].body;
    assert.equal(sent.model, "qwen3:4b");
    assert.equal(sent.messages.at(-1).content, "How do I plan a garden?");
    assert.equal(sent.messages.at(-1).role, "user");
  } finally {
    await tavro.stop();
  }
});
