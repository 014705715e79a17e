import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { loadDatabase, sqlDatabase } from "./sqlPlugin";
import { installRecordingBridge, type RecordedCall } from "../../tests/fakes/bridge";

let calls: RecordedCall[] = [];

beforeEach(() => {
  calls = installRecordingBridge();
});

afterEach(() => {
  delete (globalThis as { __TAVRO__?: unknown }).__TAVRO__;
});

describe("SQL plugin calls", () => {
  const db = sqlDatabase("sqlite:tavro.db");
  const update = "UPDATE atoms SET x = $1 WHERE id = $2";
  const cases: [string, () => Promise<unknown>, string, unknown][] = [
    ["load", () => loadDatabase("sqlite:tavro.db"), "plugin:sql|load", { db: "sqlite:tavro.db" }],
    [
      "execute",
      () => db.execute(update, [1.5, "a"]),
      "plugin:sql|execute",
      { db: "sqlite:tavro.db", query: update, values: [1.5, "a"] },
    ],
    [
      "select without values",
      () => db.select("SELECT * FROM sessions"),
      "plugin:sql|select",
      { db: "sqlite:tavro.db", query: "SELECT * FROM sessions", values: [] },
    ],
    [
      "batch",
      () => db.batch([{ query: update, values: [2, "b"] }]),
      "plugin:sql|batch",
      { db: "sqlite:tavro.db", statements: [{ query: update, values: [2, "b"] }] },
    ],
  ];

  it.each(cases)("%s sends the native command and argument names", async (_, run, cmd, args) => {
    await run();
    expect(calls).toEqual([{ cmd, args }]);
  });

  it("sends each command when called, without waiting for the answers before it", () => {
    void loadDatabase("sqlite:tavro.db");
    void db.batch([]);
    void db.select("SELECT 1");
    expect(calls.map((c) => c.cmd)).toEqual([
      "plugin:sql|load",
      "plugin:sql|batch",
      "plugin:sql|select",
    ]);
  });
});
