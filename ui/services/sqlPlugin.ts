// The database layer's calls of the shell's SQL plugin (see bridge/plugins.ts).
import { sql } from "../bridge/plugins";

export type SqlValue = string | number | null;
export type SqlRow = Record<string, SqlValue>;

/** Opens (creating when missing) the database and answers the name to address it by. */
export async function sqlLoad(db: string): Promise<string> {
  const answer: unknown = await sql.load(db);
  return typeof answer === "string" ? answer : db;
}

/** Runs one statement; answers [rows affected, last inserted row id]. */
export const sqlExecute = (db: string, query: string, values: SqlValue[] = []) =>
  sql.execute(db, query, values);

export interface SqlStatement {
  query: string;
  values: SqlValue[];
}

/** Runs the statements in one transaction: every one of them, or at the first error none. */
export const sqlBatch = (db: string, statements: SqlStatement[]) => sql.batch(db, statements);

export const sqlSelect = <T = SqlRow>(db: string, query: string, values: SqlValue[] = []) =>
  sql.select<T>(db, query, values);
