// Drives the real Tavro window (the test build) through WebKitWebDriver.
// Each session gets its own configuration home unless one is passed in.

import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const ROOT = resolve(import.meta.dirname, "../..");
export const TEST_BINARY = join(ROOT, "build/host/tavro-test");
export const RELEASE_BINARY = join(ROOT, "build/host/tavro");
export const X_WINDOW = join(ROOT, "build/tests/e2e/tavro-x-window");

/** Runs a program to its end; answers its exit code, signal and standard error. */
export function run(binary, args, env = process.env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("exit", (code, signal) =>
      resolve({ code, signal, stdout, stderr }),
    );
  });
}

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

export function newHome() {
  const home = mkdtempSync(
    join(process.env.TAVRO_TEST_SCRATCH ?? tmpdir(), "e2e-"),
  );
  mkdirSync(join(home, ".config"), { recursive: true });
  return home;
}

/** The program's PID: the process WebKitWebDriver started. */
export function programPid(driverPid) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === driverPid && stat.includes("(tavro"))
        return Number(name);
    } catch {
      // Gone while we looked.
    }
  }
  throw new Error("the program's process was not found");
}

/** The environment of a program that runs with `home` as its HOME and XDG folders. */
export function homeEnv(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_DATA_HOME: join(home, ".local/share"),
    ...extra,
  };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const EXTENSION_SERVER = "http://127.0.0.1:11420";

/**
 * The extension's first step: GET /token from `origin`, asked again until the
 * server answers (the previous program may still be letting go of the port).
 */
export async function fetchToken(origin) {
  for (let i = 0; i < 100; i++) {
    try {
      const answer = await fetch(`${EXTENSION_SERVER}/token`, {
        headers: { Origin: origin },
      });
      if (answer.ok) return await answer.text();
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("the extension server did not answer");
}

async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not ready yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await response.json();
  if (!response.ok) {
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  }
  return json.value;
}

/**
 * Page-script source that defines `atomTree(sessionId, rootTitle, itemCounts)`:
 * the atoms of a root over one section per count, each section holding that
 * many items, in the order a batch adds them.
 */
export const atomTreeSource = `
  const atomTree = (sessionId, rootTitle, itemCounts) => {
    let clock = Date.now();
    const atom = (parent, depth, title) => ({
      id: crypto.randomUUID(), title, body: "", parent_id: parent, session_id: sessionId,
      timestamp: clock++, noise: false, depth, raw_content: "", children_parsed: false });
    const root = atom(null, 0, rootTitle);
    const list = [root];
    itemCounts.forEach((count, s) => {
      const section = atom(root.id, 1, "Section " + s);
      list.push(section);
      for (let i = 0; i < count; i++) list.push(atom(section.id, 2, "Item " + s + "." + i));
    });
    return list;
  };`;

/**
 * Starts the program under a fresh WebKitWebDriver and opens a session on its
 * window. `home` is the HOME (with XDG folders below it) the program runs with;
 * `binary` another build of the test program (benches compare two).
 */
export async function startTavro({
  home = newHome(),
  env = {},
  binary = TEST_BINARY,
} = {}) {
  const port = await freePort();
  const driverEnv = homeEnv(home, env);
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: driverEnv,
    stdio: ["ignore", "ignore", "ignore"],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => (await fetch(base + "/status")).ok,
    10000,
    "WebKitWebDriver",
  );
  const capabilities = {
    capabilities: {
      alwaysMatch: {
        browserName: "tavro",
        "webkitgtk:browserOptions": {
          binary,
          args: ["--automation"],
        },
      },
    },
  };
  let session;
  try {
    session = await request(base, "POST", "/session", capabilities, 30000);
  } catch (e) {
    driver.kill();
    throw e;
  }
  const id = session.sessionId;
  const tavro = {
    home,
    driverPid: driver.pid,
    /** Runs `source` as a function body in the page; its answer is returned. */
    execute: (source, args = [], timeoutMs = 30000) =>
      request(
        base,
        "POST",
        `/session/${id}/execute/sync`,
        { script: source, args },
        timeoutMs,
      ),
    /** Calls a bridge command; answers {ok, value} or {ok: false, error}. */
    invoke: (cmd, args = {}) =>
      request(base, "POST", `/session/${id}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          window.__TAVRO__.invoke(arguments[0], arguments[1]).then(
            (value) => done({ ok: true, value }),
            (error) => done({ ok: false, error: String(error) }));`,
        args: [cmd, args],
      }),
    waitFor: (check, timeoutMs = 10000, what = "condition") =>
      waitFor(check, timeoutMs, what),
    /** Waits for the interface's start-up, which ends with its first undo snapshot. */
    waitForStartUp: (timeoutMs = 20000) =>
      waitFor(
        () =>
          tavro.execute(
            "return window.__TAVRO_TEST__.history._stack.length > 0;",
          ),
        timeoutMs,
        "start-up",
      ),
    /** Opens the history panel and, from it, the session with that title, as a user does. */
    async openFromHistory(title) {
      // The panel slides away after a switch; a press on the toggle meanwhile lands on the panel.
      await waitFor(
        () => tavro.execute(`return !document.querySelector(".history-panel")`),
        5000,
        "the history panel closed",
      );
      await tavro.click(".app__history-toggle");
      // The panel is fetched when first opened.
      await waitFor(
        () =>
          tavro.execute(
            `const entry = [...document.querySelectorAll(".history-panel__item")].find(
               (e) => e.querySelector(".history-panel__item-title").textContent.trim() === arguments[0]);
             entry?.click();
             return !!entry;`,
            [title],
          ),
        5000,
        `"${title}" in the history panel`,
      );
    },
    /** Waits for the first session's cards on the canvas. */
    waitForCards: (timeoutMs = 20000) =>
      waitFor(
        async () =>
          (await tavro.execute(
            `return document.querySelectorAll(".canvas__atom-wrapper").length`,
          )) > 0,
        timeoutMs,
        "the first session's cards",
      ),
    /** Sets WebDriver's script time-out (30 s unless changed). */
    scriptTimeout: (ms) =>
      request(base, "POST", `/session/${id}/timeouts`, { script: ms }),
    /** Presses the keys one after another with Control held, as a user would. */
    pressWithControl: (keys) =>
      request(base, "POST", `/session/${id}/actions`, {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: [
              { type: "keyDown", value: "\uE009" },
              ...[...keys].flatMap((value) => [
                { type: "keyDown", value },
                { type: "keyUp", value },
              ]),
              { type: "keyUp", value: "\uE009" },
            ],
          },
        ],
      }),
    /** Types the keys one after another, as a user would ("\uE007" is Enter). */
    type: (keys) =>
      request(base, "POST", `/session/${id}/actions`, {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: [...keys].flatMap((value) => [
              { type: "keyDown", value },
              { type: "keyUp", value },
            ]),
          },
        ],
      }),
    /** Clicks the first element that matches `selector` as WebDriver does: a real press, so it counts as a user's gesture. */
    async click(selector) {
      const found = await request(base, "POST", `/session/${id}/element`, {
        using: "css selector",
        value: selector,
      });
      const element = Object.values(found)[0];
      await request(
        base,
        "POST",
        `/session/${id}/element/${element}/click`,
        {},
      );
    },
    /** A PNG of the window, as base64. */
    screenshot: () => request(base, "GET", `/session/${id}/screenshot`),
    /** Ends the session, which closes the window, and stops the driver. */
    async stop() {
      try {
        await request(base, "DELETE", `/session/${id}`, undefined, 15000);
      } finally {
        driver.kill();
        await new Promise((r) =>
          driver.exitCode !== null ? r() : driver.once("exit", r),
        );
      }
    },
  };
  await tavro.waitFor(
    () =>
      tavro.execute(
        "return document.readyState === 'complete' && !!window.__TAVRO_TEST__;",
      ),
    15000,
    "the page and its test hooks to load",
  );
  return tavro;
}
