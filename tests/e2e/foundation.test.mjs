// The program opens its window with the embedded interface, serves it under the
// content policy, keeps local storage, refuses ungranted commands and ends cleanly.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";

import {
  RELEASE_BINARY,
  X_WINDOW,
  homeEnv,
  newHome,
  run,
  startTavro,
} from "./harness.mjs";

describe("the window", () => {
  let tavro;
  before(async () => {
    tavro = await startTavro();
  });
  after(() => tavro?.stop());

  test("is titled Tavro at 1280 x 860 and shows the mounted App", async () => {
    assert.deepEqual(await tavro.invoke("plugin:window|title"), {
      ok: true,
      value: "Tavro",
    });
    assert.deepEqual(await tavro.invoke("plugin:window|inner_size"), {
      ok: true,
      value: { width: 1280, height: 860 },
    });
    await tavro.waitFor(() =>
      tavro.execute(
        "return document.querySelector('.app[data-mounted=true] .app__brand')?.textContent",
      ),
    );
    const [title, href] = await tavro.execute(
      "return [document.title, location.href]",
    );
    assert.equal(title, "Tavro");
    assert.equal(href, "app://localhost/index.html");
  });

  test("serves the page with the policy and every script's hash, other files without", async () => {
    const result = await tavro.execute(`
        const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
        const hash = async (url) => {
          const bytes = await (await fetch(url)).arrayBuffer();
          const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
          return "'sha256-" + btoa(String.fromCharCode(...digest)) + "'";
        };
        return (async () => {
          const page = await fetch('/index.html');
          const root = await fetch('/');
          const script = await fetch(scripts[0]);
          const icon = await fetch('/favicon.png');
          const fallback = await fetch('/nope');
          return {
            policy: page.headers.get('content-security-policy'),
            rootPolicy: root.headers.get('content-security-policy'),
            scriptPolicy: script.headers.get('content-security-policy'),
            scriptType: script.headers.get('content-type'),
            iconPolicy: icon.headers.get('content-security-policy'),
            iconType: icon.headers.get('content-type'),
            fallbackIsPage: (await fallback.text()) === (await (await fetch('/index.html')).text()),
            hashes: await Promise.all(scripts.map(hash)),
          };
        })();`);
    const directives = result.policy.split("; ");
    const scriptSrc = directives
      .find((d) => d.startsWith("script-src "))
      .split(" ");
    assert.equal(scriptSrc[1], "'self'");
    for (const h of result.hashes)
      assert.ok(scriptSrc.includes(h), `${h} in script-src`);
    assert.ok(scriptSrc.length - 2 >= result.hashes.length);
    assert.ok(directives.includes("style-src 'self' 'unsafe-inline'"));
    assert.ok(directives.includes("object-src 'none'"));
    assert.ok(directives.includes("frame-ancestors 'none'"));
    assert.equal(result.rootPolicy, result.policy);
    assert.equal(result.scriptPolicy, null);
    assert.equal(result.scriptType, "text/javascript");
    assert.equal(result.iconPolicy, null);
    assert.equal(result.iconType, "image/png");
    assert.equal(result.fallbackIsPage, true);
  });

  test("refuses plugin commands that are not granted", async () => {
    for (const cmd of [
      "plugin:fs|remove",
      "plugin:sql|drop",
      "plugin:shell|execute",
    ]) {
      const answer = await tavro.invoke(cmd, { path: "/tmp/x" });
      assert.equal(answer.ok, false, cmd);
      assert.match(answer.error, /not allowed/);
    }
  });

  test("answers unknown own commands as not found", async () => {
    assert.deepEqual(await tavro.invoke("no_such_command"), {
      ok: false,
      error: "Command no_such_command not found",
    });
  });

  test("delivers native events to the page's listeners as data", async () => {
    const got = await tavro.execute(`
      return (async () => {
        const seen = [];
        const payload = { text: "\\"); throw 1; (\\"", n: 1, nested: [null, "\u2028"] };
        const until = async (done) => {
          for (let i = 0; i < 1000 && !done(); i++) await new Promise((r) => setTimeout(r, 10));
        };
        const id = await window.__TAVRO__.listen("probe", (e) => seen.push(e));
        await window.__TAVRO__.invoke("plugin:event|emit", { event: "probe", payload });
        await until(() => seen.length > 0);
        await window.__TAVRO__.unlisten("probe", id);
        // One delivery reaches every listener of the event, so once this one has
        // the second event, the removed one would have it too.
        const later = [];
        const witness = await window.__TAVRO__.listen("probe", (e) => later.push(e));
        await window.__TAVRO__.invoke("plugin:event|emit", { event: "probe", payload: 2 });
        await until(() => later.length > 0);
        await window.__TAVRO__.unlisten("probe", witness);
        return { seen, later, payload };
      })();`);
    assert.equal(got.later.length, 1, "the second event was delivered");
    assert.equal(got.seen.length, 1);
    assert.equal(got.seen[0].event, "probe");
    assert.deepEqual(got.seen[0].payload, got.payload);
  });

  test("freezes the page's bridge", async () => {
    const same = await tavro.execute(`
        const before = window.__TAVRO__;
        try { window.__TAVRO__ = { invoke: () => 1 }; } catch {}
        try { window.__TAVRO__.invoke = () => 1; } catch {}
        return window.__TAVRO__ === before && Object.isFrozen(before);`);
    assert.equal(same, true);
  });
});

test("local storage survives a restart", async () => {
  const home = newHome();
  const first = await startTavro({ home });
  try {
    await first.execute("localStorage.setItem('tavro_probe', 'kept')");
  } finally {
    await first.stop();
  }
  const second = await startTavro({ home });
  try {
    assert.equal(
      await second.execute("return localStorage.getItem('tavro_probe')"),
      "kept",
    );
  } finally {
    await second.stop();
  }
});

test("closing the window ends the released program with exit code 0", async () => {
  const home = newHome();
  const env = homeEnv(home);
  const running = run(RELEASE_BINARY, [], env);
  const closer = await run(X_WINDOW, ["close", "Tavro"], env);
  assert.equal(closer.code, 0, closer.stderr);
  const result = await running;
  assert.equal(result.signal, null);
  assert.equal(result.code, 0, result.stderr);
  assert.doesNotMatch(result.stderr, /first-session-shown/);
});

test("asked for it, the released program prints the first frame with the demonstration session, once", async () => {
  const home = newHome();
  const env = homeEnv(home, { TAVRO_PRINT_FIRST_FRAME: "1" });
  const started = Date.now();
  const running = spawn(RELEASE_BINARY, [], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  const exited = new Promise((resolve) => running.once("exit", resolve));
  try {
    await new Promise((resolve, reject) => {
      // Only a guard against waiting for ever when no mark comes.
      const guard = setTimeout(
        () => reject(new Error(`no mark:\n${stderr}`)),
        60000,
      );
      running.stderr.on("data", (data) => {
        stderr += data;
        if (/^first-session-shown /m.test(stderr)) {
          clearTimeout(guard);
          resolve();
        }
      });
      running.once("exit", () =>
        reject(new Error(`ended without the mark:\n${stderr}`)),
      );
    });
  } catch (error) {
    running.kill();
    await exited;
    throw error;
  }
  const shownAt = Date.now();
  const closer = await run(X_WINDOW, ["close", "Tavro"], env);
  assert.equal(closer.code, 0, closer.stderr);
  assert.equal(await exited, 0, stderr);
  const marks = [...stderr.matchAll(/^first-session-shown (\d+\.\d+)$/gm)];
  assert.equal(marks.length, 1, stderr);
  const at = Number(marks[0][1]);
  assert.ok(
    at >= started && at <= shownAt,
    `${at} outside ${started}..${shownAt}`,
  );
});

test("without a display the program ends at once with the gtk text", async () => {
  const env = { ...process.env, HOME: newHome() };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = await run(RELEASE_BINARY, [], env);
  assert.notEqual(result.code, 0);
  assert.match(result.stderr, /^Failed to initialize gtk backend!: /);
});

test("the page stays ours: a navigation of the top frame to about:blank is refused", async () => {
  const tavro = await startTavro();
  try {
    await tavro.execute("location.href = 'about:blank'; return true;");
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(
      await tavro.execute("return location.href"),
      "app://localhost/index.html",
    );
    assert.deepEqual(await tavro.invoke("plugin:window|title"), {
      ok: true,
      value: "Tavro",
    });
  } finally {
    await tavro.stop();
  }
});
