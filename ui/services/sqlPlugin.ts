// Calls of the shell's SQL plugin. Statements carry numbered parameters ($1, $2 …)
// and their values travel as one JSON array; rows come back keyed by column name.
import { invoke } from "../bridge/core";

export type SqlValue = string | number | null;
export type SqlRow = Record<string, SqlValue>;

/** Opens (creating when missing) the database and answers the name to address it by. */
export async function sqlLoad(db: string): Promise<string> {
  const answer = await invoke<unknown>("plugin:sql|load", { db });
  return typeof answer === "string" ? answer : db;
}

/** Runs one statement; answers [rows affected, last inserted row id]. */
export function sqlExecute(db: string, query: string, values: SqlValue[] = []) {
  return invoke<[number, number]>("plugin:sql|execute", { db, query, values });
}

export function sqlSelect<T = SqlRow>(db: string, query: string, values: SqlValue[] = []) {
  return invoke<T[]>("plugin:sql|select", { db, query, values });
}

export function sqlClose(db: string) {
  return invoke<boolean>("plugin:sql|close", { db });
}
