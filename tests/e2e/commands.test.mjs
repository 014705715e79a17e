// The application's own commands through the real bridge: the secret store, the
// document exports, and the extension token the set-up hook keeps.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { newHome, startTavro } from "./harness.mjs";

const storedToken = () => {
  try {
    return execFileSync("secret-tool", [
      "lookup",
      "service",
      "com.tavro.app",
      "username",
      "extension_token",
    ]).toString();
  } catch {
    return null;
  }
};

test("secret commands round trip and report bad arguments", async () => {
  const tavro = await startTavro();
  try {
    const key = `e2e-${process.pid}`;
    assert.deepEqual(await tavro.invoke("get_secret", { key }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(
      await tavro.invoke("set_secret", { key, value: "sk-ünï" }),
      { ok: true, value: null },
    );
    assert.deepEqual(await tavro.invoke("get_secret", { key }), {
      ok: true,
      value: "sk-ünï",
    });
    assert.deepEqual(await tavro.invoke("delete_secret", { key }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await tavro.invoke("get_secret", { key }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await tavro.invoke("get_secret", {}), {
      ok: false,
      error:
        "invalid args `key` for command `get_secret`: command get_secret missing required key key",
    });
    assert.deepEqual(await tavro.invoke("Get_secret", { key }), {
      ok: false,
      error: "Command Get_secret not found",
    });
  } finally {
    await tavro.stop();
  }
});

test("the event commands reject unreadable arguments with their reason", async () => {
  const tavro = await startTavro();
  try {
    const cases = [
      [
        "listen",
        {},
        "invalid args `event` for command `listen`: command listen missing required key event",
      ],
      [
        "listen",
        { event: "probe" },
        "invalid args `handler` for command `listen`: command listen missing required key handler",
      ],
      [
        "listen",
        { event: "probe", handler: "7" },
        'invalid args `handler` for command `listen`: invalid type: string "7", expected an integer',
      ],
      [
        "unlisten",
        { event: 5, eventId: 1 },
        "invalid args `event` for command `unlisten`: invalid type: integer `5`, expected a string",
      ],
      [
        "unlisten",
        { event: "probe", eventId: 1.5 },
        "invalid args `eventId` for command `unlisten`: invalid type: floating point `1.5`, expected an integer",
      ],
    ];
    for (const [command, args, error] of cases) {
      assert.deepEqual(
        await tavro.invoke(`plugin:event|${command}`, args),
        { ok: false, error },
        `${command} ${JSON.stringify(args)}`,
      );
    }
  } finally {
    await tavro.stop();
  }
});

test("the exports write only at a path the save dialog answered", async () => {
  const home = newHome();
  const tavro = await startTavro({ home });
  // The interface always exports to the save dialog's answer.
  const pick = async (path) => {
    await tavro.invoke("plugin:dialog|test_queue_answers", { answers: [path] });
    assert.deepEqual(await tavro.invoke("plugin:dialog|save", {}), {
      ok: true,
      value: path,
    });
  };
  try {
    const markdown =
      "# Title\n\nA **bold** paragraph.\n\n## Part\n\nMore text.";
    for (const [cmd, magic] of [
      ["export_pdf", "%PDF-"],
      ["export_docx", "PK"],
    ]) {
      const path = join(home, `out.${cmd.slice(7)}`);
      const refused = await tavro.invoke(cmd, { markdown, path });
      assert.equal(refused.ok, false);
      assert.match(refused.error, /^forbidden path: /);
      assert.equal(existsSync(path), false);

      await pick(path);
      assert.deepEqual(await tavro.invoke(cmd, { markdown, path }), {
        ok: true,
        value: null,
      });
      assert.equal(
        readFileSync(path).subarray(0, magic.length).toString(),
        magic,
      );
      const nowhere = join(home, "no/such/dir/x");
      await pick(nowhere);
      const missing = await tavro.invoke(cmd, { markdown, path: nowhere });
      assert.equal(missing.ok, false);
      assert.match(missing.error, /^cannot create file: /);
      const withNul = await tavro.invoke(cmd, {
        markdown,
        path: `${join(home, "nul")}\u0000.pdf`,
      });
      assert.equal(withNul.error, "invalid path: it holds a NUL character");
      assert.equal(existsSync(join(home, "nul")), false);
      const noPath = await tavro.invoke(cmd, { markdown });
      assert.match(
        noPath.error,
        new RegExp(`^invalid args \`path\` for command \`${cmd}\`: `),
      );
    }
  } finally {
    await tavro.stop();
  }
});

test("the set-up hook keeps one extension token from start to start", async () => {
  const first = await startTavro();
  await first.stop();
  const token = storedToken();
  assert.match(
    token ?? "",
    /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  );
  const second = await startTavro();
  await second.stop();
  assert.equal(storedToken(), token);
});
