// The browser extension's road into the real window: GET /token, POST /extract
// with the token, the hidden window shown again and the page's listener fed.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { test } from "node:test";

import {
  EXTENSION_SERVER,
  RELEASE_BINARY,
  X_WINDOW,
  fetchToken,
  homeEnv,
  newHome,
  run,
  startTavro,
} from "./harness.mjs";

const BASE = EXTENSION_SERVER;
const ORIGIN = "chrome-extension://abcdefghijklmnop";

const postExtract = (token, body) =>
  fetch(`${BASE}/extract`, {
    method: "POST",
    headers: {
      Origin: ORIGIN,
      "Content-Type": "application/json",
      Authorization: `Bearer ${token}`,
    },
    body: JSON.stringify(body),
  });

test("a posted page brings the hidden window back and reaches the page's listener", async () => {
  const tavro = await startTavro();
  try {
    const token = await fetchToken(ORIGIN);
    assert.match(token, /^[0-9a-f-]{36}$/);
    await tavro.execute(`
      window.__extracted = [];
      window.__TAVRO__.listen("tavro://extract", (e) => window.__extracted.push(e.payload));`);

    assert.equal((await run(X_WINDOW, ["unmap", "Tavro"])).code, 0);
    await tavro.waitFor(
      async () =>
        (await run(X_WINDOW, ["state", "Tavro"])).stdout.trim() === "hidden",
    );

    const wrong = await postExtract(token + "x", { html: "<p>no</p>" });
    assert.equal(wrong.status, 401);
    const answer = await postExtract(token, {
      html: "<h1>Page</h1>",
      source_url: "https://example.org/a",
      extra: 1,
    });
    assert.equal(answer.status, 200);

    const received = await tavro.waitFor(() =>
      tavro.execute(
        "return window.__extracted.length ? JSON.stringify(window.__extracted) : null",
      ),
    );
    assert.equal(
      received,
      '[{"html":"<h1>Page</h1>","source_url":"https://example.org/a","source_title":null}]',
    );
    await tavro.waitFor(
      async () =>
        (await run(X_WINDOW, ["state", "Tavro"])).stdout.trim() === "viewable",
    );
  } finally {
    await tavro.stop();
  }
});

test("a second instance prints the bind line and runs on while the first keeps serving", async () => {
  const tavro = await startTavro();
  const home = newHome();
  // The first frame's mark comes after the bind line: the second instance ran
  // on to draw its interface.
  const second = spawn(RELEASE_BINARY, [], {
    env: { ...homeEnv(home), TAVRO_PRINT_FIRST_FRAME: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  try {
    await fetchToken(ORIGIN);
    let stderr = "";
    second.stderr.on("data", (d) => (stderr += d));
    await tavro.waitFor(() => stderr.includes("\n"), 15000, "the bind line");
    assert.match(stderr, /^\[tavro\] failed to bind port 11420: /m);
    await tavro.waitFor(
      () => stderr.includes("first-session-shown ") || second.exitCode !== null,
      30000,
      "the second instance's first frame",
    );
    assert.equal(second.exitCode, null, "the second instance runs on");
    assert.ok(await fetchToken(ORIGIN));
  } finally {
    second.kill("SIGTERM");
    await new Promise((r) =>
      second.exitCode !== null || second.signalCode
        ? r()
        : second.once("exit", r),
    );
    await tavro.stop();
  }
});
