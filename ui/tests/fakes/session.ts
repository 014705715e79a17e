// A fresh interface per test: new module instances (so the database handle and
// the stores start empty) over a fake bridge with a SQL engine behind it.
import { vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "./bridge";
import { createFakeSqlPlugin, type FakeSqlOptions, type FakeSqlPlugin } from "./sqlPlugin";

/**
 * Loads the SQL engine and compiles the stores once, so that the first test of a
 * file does not pay for it within its own time limit (use in beforeAll).
 */
export async function warmUp(): Promise<void> {
  await createFakeSqlPlugin();
  await Promise.all([
    import("../../actions/sessionActions"),
    import("../../stores/clipboard.svelte"),
  ]);
}

/**
 * `warmUp`, then loads the given views once, so that the first test to render
 * one does not compile the whole interface within its own time limit.
 */
export function warmUpWith(...views: (() => Promise<unknown>)[]): () => Promise<void> {
  return async () => {
    await warmUp();
    await Promise.all(views.map((load) => load()));
  };
}

export interface TestRun {
  sql: FakeSqlPlugin;
  bridge: FakeBridge;
}

export async function startRun(options: FakeSqlOptions = {}): Promise<TestRun> {
  vi.resetModules();
  const sql = await createFakeSqlPlugin(options);
  return { sql, bridge: installFakeBridge(sql) };
}

/** A new run of the program over the same database file. */
export function restartRun(run: TestRun): TestRun {
  vi.resetModules();
  run.sql.restart();
  return { sql: run.sql, bridge: installFakeBridge(run.sql) };
}
