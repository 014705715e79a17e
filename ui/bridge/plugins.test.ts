import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { dialog, fs, opener } from "./plugins";
import { installRecordingBridge, type RecordedCall } from "../tests/fakes/bridge";

let calls: RecordedCall[] = [];

beforeEach(() => {
  calls = installRecordingBridge();
});

afterEach(() => {
  delete (globalThis as { __TAVRO__?: unknown }).__TAVRO__;
});

describe("plugin wrappers", () => {
  const filters = [{ name: "Tavro Session", extensions: ["json"] }];
  const cases: [string, () => Promise<unknown>, string, unknown][] = [
    [
      "dialog.save",
      () => dialog.save({ defaultPath: "notes.tavro.json", filters }),
      "plugin:dialog|save",
      { defaultPath: "notes.tavro.json", filters },
    ],
    [
      "dialog.open",
      () => dialog.open({ multiple: false, filters }),
      "plugin:dialog|open",
      { multiple: false, filters },
    ],
    ["dialog.open without options", () => dialog.open(), "plugin:dialog|open", {}],
    [
      "fs.readTextFile",
      () => fs.readTextFile("/home/u/a.tavro.json"),
      "plugin:fs|read_text_file",
      { path: "/home/u/a.tavro.json" },
    ],
    [
      "fs.writeTextFile",
      () => fs.writeTextFile("/home/u/a.tavro.json", "{}"),
      "plugin:fs|write_text_file",
      { path: "/home/u/a.tavro.json", contents: "{}" },
    ],
    [
      "opener.openUrl",
      () => opener.openUrl("https://example.com"),
      "plugin:opener|open_url",
      { url: "https://example.com" },
    ],
  ];

  it.each(cases)("%s sends the native command and argument names", async (_, run, cmd, args) => {
    await run();
    expect(calls).toEqual([{ cmd, args }]);
  });
});
