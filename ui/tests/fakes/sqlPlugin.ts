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
   * Milliseconds a call takes to be served: a slow write holds back the calls
   * behind it, as on the shell's writer, while a slow read holds back none.
   */
  latency?: (call: PluginCall) => number;
}

export interface FakeSqlPlugin {
  /** Every SQL command received, in order. */
  readonly calls: RecordedCall[];
  /** Milliseconds spent inside the SQL engine so far. */
  engineMs(): number;
  /** The statements sent with execute, and those of each batch, in order. */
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
  return `database ${String(db)} is not loaded`;
}

// Frees what an iterator still holds (its typings leave the method out).
function closeIterator(iterator: object): void {
  (iterator as { return(): void }).return();
}

// The parameters a statement names, found outside its strings and comments.
export function parameterTokens(sql: string): string[] {
  const tokens: string[] = [];
  let i = 0;
  const skipTo = (end: string) => {
    const at = sql.indexOf(end, i);
    i = at < 0 ? sql.length : at + end.length;
  };
  while (i < sql.length) {
    const c = sql[i];
    const pair = sql.slice(i, i + 2);
    if (c === "'" || c === '"' || c === "`") {
      i += 1;
      // A doubled quote inside stays inside.
      for (;;) {
        skipTo(c);
        if (sql[i] !== c || i >= sql.length) break;
        i += 1;
      }
    } else if (c === "[") {
      skipTo("]");
    } else if (pair === "--") {
      skipTo("\n");
    } else if (pair === "/*") {
      skipTo("*/");
    } else if (c === "?" || c === ":" || c === "@" || c === "$") {
      const match = /^[?:@$][A-Za-z0-9_]*/.exec(sql.slice(i))!;
      tokens.push(match[0]);
      i += match[0].length;
    } else {
      i += 1;
    }
  }
  return tokens;
}

export async function createFakeSqlPlugin(options: FakeSqlOptions = {}): Promise<FakeSqlPlugin> {
  const SQL = await sqlJs();
  let file = options.bytes ?? null;
  let db: Database = openEngine();
  // Prepared once per text, as the shell's plugin caches statements per connection.
  let prepared = new Map<string, { statement: Statement; takes: number }>();
  let engineTime = 0;
  const loaded = new Set<string>();
  const calls: RecordedCall[] = [];
  let loadFailure: string | null = null;
  let failure: { predicate: (query: string) => boolean; message: string } | null = null;
  // The shell's plugin serves its commands in the order they arrive: load,
  // execute, batch and close one after another, a select once every one of
  // those before it is done (it may answer before an earlier select).
  let writes: Promise<unknown> = Promise.resolve();

  function openEngine(): Database {
    const opened = file ? new SQL.Database(file) : new SQL.Database();
    opened.run("PRAGMA foreign_keys = ON");
    return opened;
  }

  function remainderAfterFirst(query: string): string {
    const statements = db.iterateStatements(query);
    try {
      statements.next();
      return statements.getRemainingSQL();
    } finally {
      closeIterator(statements);
    }
  }

  // Blanks, semicolons and comments hold none; anything SQLite would compile does.
  function holdsStatement(sql: string): boolean {
    if (sql.trim() === "") return false;
    const statements = db.iterateStatements(sql);
    try {
      return !statements.next().done;
    } catch {
      return true;
    } finally {
      closeIterator(statements);
    }
  }

  function compile(query: string): { statement: Statement; takes: number } {
    let highest = 0;
    for (const token of parameterTokens(query)) {
      const numbered = /^\$(\d+)$/.exec(token);
      if (!numbered) throw `unsupported parameter ${token}: parameters are numbered $1, $2, ...`;
      highest = Math.max(highest, Number(numbered[1]));
    }
    if (holdsStatement(remainderAfterFirst(query))) {
      throw "the SQL text holds more than one statement; send one at a time";
    }
    return { statement: db.prepare(query), takes: highest };
  }

  function prepare(query: string, values: unknown[]): Statement {
    let entry = prepared.get(query);
    if (!entry) {
      entry = compile(query);
      prepared.set(query, entry);
    }
    if (values.length !== entry.takes) {
      throw `the statement takes ${entry.takes} values, ${values.length} given`;
    }
    const statement = entry.statement;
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
    // The shell's authorizer keeps every database inside the configuration directory.
    if (/^\s*(ATTACH|DETACH)\b/i.test(query)) throw "not authorized";
    return { query, values: Array.isArray(args.values) ? args.values : [] };
  }

  function execute(args: Record<string, unknown>): [number, number] {
    const { query, values } = check(args);
    const statement = prepare(query, values);
    const before = scalar("SELECT total_changes()");
    while (statement.step()) {
      // Rows of an executed statement are not answered.
    }
    // SQLite keeps the last count through DDL; a statement that changed nothing changed 0 rows.
    const changed = scalar("SELECT total_changes()") === before ? 0 : db.getRowsModified();
    return [changed, scalar("SELECT last_insert_rowid()")];
  }

  function batchStatements(args: Record<string, unknown>): Record<string, unknown>[] {
    if (!Array.isArray(args.statements))
      throw "invalid args `statements` for command `batch`: expected an array";
    return args.statements.map((item: unknown, i) => {
      if (typeof item !== "object" || item === null || Array.isArray(item))
        throw `invalid args \`statements[${i}]\` for command \`batch\`: expected an object`;
      const { query, values } = item as Record<string, unknown>;
      if (typeof query !== "string")
        throw `invalid args \`statements[${i}].query\` for command \`batch\`: expected a string`;
      if (values !== undefined && values !== null && !Array.isArray(values))
        throw `invalid args \`statements[${i}].values\` for command \`batch\`: expected an array`;
      return { db: args.db, query, values: values ?? [] };
    });
  }

  function batch(args: Record<string, unknown>): [number, number][] {
    const statements = batchStatements(args);
    if (!loaded.has(String(args.db))) throw notLoaded(args.db);
    if (statements.length === 0) return [];
    db.run("BEGIN IMMEDIATE");
    try {
      const answers = statements.map((statement) => {
        if (/^\s*(BEGIN|COMMIT|END|ROLLBACK)\b/i.test(String(statement.query)))
          throw "not authorized";
        return execute(statement);
      });
      db.run("COMMIT");
      return answers;
    } catch (error) {
      try {
        db.run("ROLLBACK");
      } catch {
        // Some failures have rolled back already.
      }
      throw error;
    }
  }

  const scalar = (query: string) => Number(db.exec(query)[0].values[0][0]);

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
      case "plugin:sql|execute":
        return execute(args);
      case "plugin:sql|batch":
        return batch(args);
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
        if (args.db === undefined) {
          loaded.clear();
          return true;
        }
        if (!loaded.delete(String(args.db))) throw notLoaded(args.db);
        return true;
      }
      default:
        throw `unknown command ${cmd}`;
    }
  }

  return {
    calls,
    executed: () =>
      calls.flatMap((call) => {
        if (call.cmd === "plugin:sql|batch")
          return (call.args.statements as { query: string; values?: unknown[] }[]).map(
            ({ query, values }) => ({ query, values: values ?? [] }),
          );
        if (call.cmd !== "plugin:sql|execute") return [];
        return [{ query: String(call.args.query), values: call.args.values as unknown[] }];
      }),
    invoke(cmd, args) {
      // Arguments cross the bridge as JSON, so undefined members vanish.
      const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      const call: RecordedCall = { cmd, args: sent };
      calls.push(call);
      const delay = options.latency?.(call) ?? 0;
      const serve = async () => {
        if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
        const start = performance.now();
        try {
          return run(cmd, sent);
        } catch (error) {
          call.error = error instanceof Error ? error.message : String(error);
          throw call.error;
        } finally {
          engineTime += performance.now() - start;
        }
      };
      // A read waits for the writes that arrived before it, and for nothing else.
      if (cmd === "plugin:sql|select") return writes.then(serve);
      const served = writes.then(serve);
      writes = served.catch(() => undefined);
      return served;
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

/** The native plugin's contract cases (tests/plugins/fixtures/sql_contract.json). */
export interface SqlContractStep {
  command: "load" | "execute" | "select" | "batch" | "close";
  args: Record<string, unknown>;
  answer?: unknown;
  error?: string;
}

export interface SqlContract {
  cases: { name: string; steps: SqlContractStep[] }[];
}

export interface SqlContractMismatch {
  name: string;
  step: number;
  expected: unknown;
  got: unknown;
}

// Rows compare as unordered sets of members: sort the keys of every object.
function canonical(value: unknown): string {
  return JSON.stringify(value, (_, v: unknown) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => a.localeCompare(b)))
      : v,
  );
}

/**
 * Plays every case on a fresh fake, step after step, and answers the steps whose
 * answer or error text differs, so the fake and the native plugin answer alike.
 */
export async function runSqlContract(contract: SqlContract): Promise<SqlContractMismatch[]> {
  const mismatches: SqlContractMismatch[] = [];
  for (const { name, steps } of contract.cases) {
    const plugin = await createFakeSqlPlugin();
    for (const [step, { command, args, answer, error }] of steps.entries()) {
      let got: { answer: unknown } | { error: string };
      try {
        got = { answer: await plugin.invoke(`plugin:sql|${command}`, args) };
      } catch (failure) {
        got = { error: String(failure) };
      }
      const expected = error !== undefined ? { error } : { answer };
      if (canonical(got) !== canonical(expected)) mismatches.push({ name, step, expected, got });
    }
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
