// A stand-in for the shell's SQL plugin over a real SQLite engine (sql.js): the
// same commands, numbers bound as 64-bit floating point, parameters bound by
// their number, foreign keys on, and rows decoded by the columns' declared types.
import initSqlJs, { type Database, type SqlJsStatic, type Statement } from "sql.js";

export interface PluginCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface RecordedCall extends PluginCall {
  /** The failure text, when the call failed. */
  error?: string;
}

export interface FakeSqlOptions {
  /** A file to start from (a database written by an older version, for instance). */
  bytes?: Uint8Array;
  /**
   * Milliseconds before a call is served. The shell serves calls from a pool of
   * connections, so a later call can finish first; this lets tests show it.
   */
  latency?: (call: PluginCall) => number;
}

export interface FakeSqlPlugin {
  /** Every SQL command received, in order. */
  readonly calls: RecordedCall[];
  /** Milliseconds spent inside the SQL engine so far. */
  engineMs(): number;
  /** The statements sent with execute, in order. */
  executed(): { query: string; values: unknown[] }[];
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Runs a statement straight on the engine (fixtures, inspection). */
  raw(query: string, params?: Record<string, unknown>): Record<string, unknown>[];
  /** Closes the engine and opens the same file again, as a new run of the program would. */
  restart(): void;
  /** The next load fails with this text. */
  failNextLoad(message: string): void;
  /** Statements for which the predicate holds fail with its text, until cleared. */
  failWhen(predicate: ((query: string) => boolean) | null, message?: string): void;
}

let engine: Promise<SqlJsStatic> | null = null;

async function sqlJs(): Promise<SqlJsStatic> {
  if (!engine) {
    engine = initSqlJs().then((SQL) => {
      // The shell binds every number as a double; sql.js would bind small integers as integers.
      const module = SQL as unknown as {
        _sqlite3_bind_double(stmt: number, pos: number, v: number): number;
      };
      const probe = new SQL.Database();
      const proto = Object.getPrototypeOf(probe.prepare("SELECT 1")) as Statement & {
        bindNumber(num: number, pos?: number): boolean;
      };
      probe.close();
      proto.bindNumber = function (
        this: { stmt: number; pos: number; db: { handleError(rc: number): void } },
        num: number,
        pos?: number,
      ) {
        let at = pos;
        if (at == null) {
          at = this.pos;
          this.pos += 1;
        }
        this.db.handleError(module._sqlite3_bind_double(this.stmt, at, num));
        return true;
      };
      return SQL;
    });
  }
  return engine;
}

function notLoaded(db: unknown): string {
  return `database ${String(db)} not loaded`;
}

export async function createFakeSqlPlugin(options: FakeSqlOptions = {}): Promise<FakeSqlPlugin> {
  const SQL = await sqlJs();
  let file = options.bytes ?? null;
  let db: Database = openEngine();
  // Prepared once per text, as the shell's plugin caches statements per connection.
  let prepared = new Map<string, Statement>();
  let engineTime = 0;
  const loaded = new Set<string>();
  const calls: RecordedCall[] = [];
  let loadFailure: string | null = null;
  let failure: { predicate: (query: string) => boolean; message: string } | null = null;

  function openEngine(): Database {
    const opened = file ? new SQL.Database(file) : new SQL.Database();
    opened.run("PRAGMA foreign_keys = ON");
    return opened;
  }

  function prepare(query: string, values: unknown[]): Statement {
    let statement = prepared.get(query);
    if (!statement) {
      statement = db.prepare(query);
      prepared.set(query, statement);
    }
    statement.reset();
    const named: Record<string, number | string | null> = {};
    values.forEach((value, i) => {
      named[`$${i + 1}`] = value as number | string | null;
    });
    statement.bind(named as never);
    return statement;
  }

  function declaredTypes(query: string): Map<string, string> {
    const types = new Map<string, string>();
    const table = /\bFROM\s+([A-Za-z_][A-Za-z0-9_]*)/i.exec(query)?.[1];
    if (!table) return types;
    for (const row of db.exec(`PRAGMA table_info(${table})`)[0]?.values ?? []) {
      types.set(String(row[1]), String(row[2]).toUpperCase());
    }
    return types;
  }

  function decode(value: unknown, type: string | undefined): unknown {
    if (value === null || value === undefined) return null;
    switch (type) {
      case "INTEGER":
        return typeof value === "number" ? Math.trunc(value) : Math.trunc(Number(value)) || 0;
      case "REAL":
        return typeof value === "number" ? value : Number(value) || 0;
      case "TEXT":
        return String(value);
      default:
        return value;
    }
  }

  function check(args: Record<string, unknown>): { query: string; values: unknown[] } {
    if (!loaded.has(String(args.db))) throw notLoaded(args.db);
    const query = String(args.query);
    if (failure?.predicate(query)) throw failure.message;
    return { query, values: Array.isArray(args.values) ? args.values : [] };
  }

  function run(cmd: string, args: Record<string, unknown>): unknown {
    switch (cmd) {
      case "plugin:sql|load": {
        if (loadFailure !== null) {
          const message = loadFailure;
          loadFailure = null;
          throw message;
        }
        loaded.add(String(args.db));
        return args.db;
      }
      case "plugin:sql|execute": {
        const { query, values } = check(args);
        const statement = prepare(query, values);
        while (statement.step()) {
          // Rows of an executed statement are not answered.
        }
        const rowid = db.exec("SELECT last_insert_rowid()")[0].values[0][0];
        return [db.getRowsModified(), Number(rowid)];
      }
      case "plugin:sql|select": {
        const { query, values } = check(args);
        const types = declaredTypes(query);
        const statement = prepare(query, values);
        const rows: Record<string, unknown>[] = [];
        while (statement.step()) {
          const row = statement.getAsObject();
          const decoded: Record<string, unknown> = {};
          for (const [name, value] of Object.entries(row))
            decoded[name] = decode(value, types.get(name));
          rows.push(decoded);
        }
        return rows;
      }
      case "plugin:sql|close": {
        if (args.db === undefined) loaded.clear();
        else loaded.delete(String(args.db));
        return true;
      }
      default:
        throw `unknown command ${cmd}`;
    }
  }

  return {
    calls,
    executed: () =>
      calls
        .filter((call) => call.cmd === "plugin:sql|execute")
        .map((call) => ({ query: String(call.args.query), values: call.args.values as unknown[] })),
    async invoke(cmd, args) {
      // Arguments cross the bridge as JSON, so undefined members vanish.
      const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      const call: RecordedCall = { cmd, args: sent };
      calls.push(call);
      const delay = options.latency?.(call) ?? 0;
      if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      else await Promise.resolve();
      const start = performance.now();
      try {
        return run(cmd, sent);
      } catch (error) {
        call.error = error instanceof Error ? error.message : String(error);
        throw call.error;
      } finally {
        engineTime += performance.now() - start;
      }
    },
    raw(query, params) {
      const statement = db.prepare(query);
      const rows: Record<string, unknown>[] = [];
      try {
        if (params) statement.bind(params as never);
        while (statement.step()) rows.push(statement.getAsObject());
      } finally {
        statement.free();
      }
      return rows;
    },
    engineMs: () => engineTime,
    restart() {
      file = db.export();
      prepared = new Map();
      db.close();
      db = openEngine();
      loaded.clear();
    },
    failNextLoad(message) {
      loadFailure = message;
    },
    failWhen(predicate, message = "forced failure") {
      failure = predicate ? { predicate, message } : null;
    },
  };
}

/** One request to the plugin and the answer it must give (the native plugin's contract cases). */
export interface SqlContractCase {
  name?: string;
  request: PluginCall;
  answer: { ok: unknown } | { error: string };
}

/**
 * Plays contract cases in order against a fresh fake and answers the cases whose
 * answer differs, so the fake and the native plugin are held to one description.
 */
export async function runSqlContract(cases: readonly SqlContractCase[]) {
  const plugin = await createFakeSqlPlugin();
  const mismatches: { case: SqlContractCase; got: unknown }[] = [];
  for (const item of cases) {
    let got: { ok: unknown } | { error: string };
    try {
      got = { ok: await plugin.invoke(item.request.cmd, item.request.args) };
    } catch (error) {
      got = { error: String(error) };
    }
    const expected = item.answer;
    const same =
      "error" in expected
        ? "error" in got && got.error.includes(expected.error)
        : "ok" in got && JSON.stringify(got.ok) === JSON.stringify(expected.ok);
    if (!same) mismatches.push({ case: item, got });
  }
  return mismatches;
}

/** The file that a SQL script leaves behind, to start a fake from. */
export async function databaseFromScript(script: string): Promise<Uint8Array> {
  const SQL = await sqlJs();
  const db = new SQL.Database();
  db.exec(script);
  const bytes = db.export();
  db.close();
  return bytes;
}
