// The page's one door to the shell's SQL plugin ("plugin:sql|…"):
//   load {db}, execute and select {db, query, values}, batch {db, statements}.
//
// The plugin runs its commands in the order they are sent: its writer runs
// execute and batch one after another in that order, and a select runs once
// every write sent before it has finished. So a command may be sent without
// waiting for the answers of those before it, the load included.
import { invoke } from "../../bridge/core";

/**
 * A value bound to `$1`, `$2`… or read from a column. Numbers travel as 64-bit
 * floats; INTEGER columns read back as integers, REAL ones as doubles. (A BLOB
 * would read back as an array of its bytes; no table here has one.)
 */
export type SqlValue = string | number | null;
/** A row of `select`, keyed by column name. */
export type SqlRow = Record<string, SqlValue>;

export interface SqlStatement {
  query: string;
  values: SqlValue[];
}

/** [rows affected, last inserted row id] of a write. */
export type SqlWriteAnswer = [number, number];

export interface SqlDatabase {
  /** The name the database was loaded by, such as "sqlite:tavro.db". */
  readonly path: string;
  execute(query: string, values?: SqlValue[]): Promise<SqlWriteAnswer>;
  /** The rows, each decoded by its columns' declared types. */
  select<T extends object = SqlRow>(query: string, values?: SqlValue[]): Promise<T[]>;
  /** Runs the statements in one transaction, all of them or none; fails with the first error. */
  batch(statements: SqlStatement[]): Promise<SqlWriteAnswer[]>;
}

/** Opens (creating it when missing) the database of that name; answers the name. */
export function loadDatabase(path: string): Promise<string> {
  return invoke<string>("plugin:sql|load", { db: path });
}

/**
 * The commands on the database loaded by that name. They may be sent right
 * after `loadDatabase`, before it answers: the plugin loads first.
 */
export function sqlDatabase(path: string): SqlDatabase {
  return {
    path,
    execute: (query, values = []) =>
      invoke<SqlWriteAnswer>("plugin:sql|execute", { db: path, query, values }),
    select: <T extends object = SqlRow>(query: string, values: SqlValue[] = []) =>
      invoke<T[]>("plugin:sql|select", { db: path, query, values }),
    batch: (statements) => invoke<SqlWriteAnswer[]>("plugin:sql|batch", { db: path, statements }),
  };
}
