// Typed calls of the shell's plugins. Argument names are the native side's:
//   plugin:sql|load {db}, execute/select {db, query, values}, batch {db, statements}, close {db?}
//   plugin:dialog|open and save {title?, defaultPath?, filters?, directory?, multiple?}
//   plugin:fs|read_text_file {path}, write_text_file {path, contents}
//   plugin:opener|open_url {url}
import { invoke } from "./core";

/** A bound value: every number travels as a 64-bit float, null as NULL. */
export type SqlValue = string | number | boolean | null;
/** A row of `select`, keyed by column name. */
export type SqlRow = Record<string, unknown>;

export const sql = {
  /** Opens (creating it when missing) a database such as "sqlite:tavro.db"; answers the name. */
  load: (db: string) => invoke<string>("plugin:sql|load", { db }),
  /** Runs one statement with `$1`, `$2`… bound by number; answers [rowsAffected, lastInsertId]. */
  execute: (db: string, query: string, values: SqlValue[] = []) =>
    invoke<[number, number]>("plugin:sql|execute", { db, query, values }),
  /** Runs one statement; answers its rows decoded by the columns' declared types. */
  select: <T = SqlRow>(db: string, query: string, values: SqlValue[] = []) =>
    invoke<T[]>("plugin:sql|select", { db, query, values }),
  /**
   * Runs the statements in one transaction, all of them or none; fails with the first
   * error. Answers [rowsAffected, lastInsertId] for each.
   */
  batch: (db: string, statements: { query: string; values: SqlValue[] }[]) =>
    invoke<[number, number][]>("plugin:sql|batch", { db, statements }),
  /** Closes one database, or every one when `db` is left out. */
  close: (db?: string) => invoke<boolean>("plugin:sql|close", db === undefined ? {} : { db }),
};

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, such as "json". */
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name, or a path whose folder the dialog opens in. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions extends SaveDialogOptions {
  directory?: boolean;
  multiple?: boolean;
}

function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
function openDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { ...options });
}

/**
 * The native file dialogs; they answer null when the user cancels. Every
 * picked path may then be read and written through `fs` for the rest of the run.
 */
export const dialog = {
  open: openDialog,
  save: (options: SaveDialogOptions = {}) =>
    invoke<string | null>("plugin:dialog|save", { ...options }),
};

/** UTF-8 text files, only at paths picked in a dialog during this run. */
export const fs = {
  readTextFile: (path: string) => invoke<string>("plugin:fs|read_text_file", { path }),
  writeTextFile: (path: string, contents: string) =>
    invoke<null>("plugin:fs|write_text_file", { path, contents }),
};

/** Opens mailto:, tel:, http:// and https:// addresses in the system's browser. */
export const opener = {
  openUrl: (url: string) => invoke<null>("plugin:opener|open_url", { url }),
};
