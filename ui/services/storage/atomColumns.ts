// The atom's stored columns, once. The database's upsert and its reading of a
// row, the undo's test of whether a record needs writing, and the session
// file's members all go by this table, so a new column is added here alone.
import type { SqlRow, SqlValue } from "./sqlPlugin";
import type { Atom } from "../types";

// How a column is written and read back:
//   as-is     bound as it is and read as it is
//   text      empty text when absent
//   parent    NULL for a root
//   count     0 when absent
//   flag      1 or 0, read back true exactly when 1
//   optional  NULL when absent; read back absent, and in a file only when present
type ColumnKind = "as-is" | "text" | "parent" | "count" | "flag" | "optional";

/** The fields of an Atom that are stored; `relevant` and `unstructured` live in memory only. */
export type StoredField = Exclude<keyof Atom, "relevant" | "unstructured">;

interface AtomColumn {
  name: StoredField;
  kind: ColumnKind;
  /** Its place among a session file's members, which keep the two flags together. */
  file: number;
}

/** In the table's column order, which the upsert's values follow. */
export const ATOM_COLUMNS: readonly AtomColumn[] = [
  { name: "id", kind: "as-is", file: 0 },
  { name: "title", kind: "text", file: 1 },
  { name: "body", kind: "text", file: 2 },
  { name: "parent_id", kind: "parent", file: 3 },
  { name: "session_id", kind: "as-is", file: 4 },
  { name: "timestamp", kind: "as-is", file: 5 },
  { name: "noise", kind: "flag", file: 6 },
  { name: "depth", kind: "count", file: 8 },
  { name: "raw_content", kind: "text", file: 9 },
  { name: "children_parsed", kind: "flag", file: 7 },
  { name: "x", kind: "optional", file: 10 },
  { name: "y", kind: "optional", file: 11 },
  { name: "color", kind: "optional", file: 12 },
];

/** "id, title, …, color", for the statements that name every column. */
export const ATOM_COLUMN_LIST = ATOM_COLUMNS.map((c) => c.name).join(", ");

function bound(kind: ColumnKind, value: Atom[StoredField]): SqlValue {
  switch (kind) {
    case "as-is":
      return (value ?? null) as SqlValue;
    case "text":
      return (value ?? "") as string;
    case "parent":
    case "optional":
      return (value ?? null) as SqlValue;
    case "count":
      return (value ?? 0) as number;
    case "flag":
      return value ? 1 : 0;
  }
}

/** The atom's values in column order, as the upsert binds them. */
export function atomValues(atom: Atom): SqlValue[] {
  return ATOM_COLUMNS.map((c) => bound(c.kind, atom[c.name]));
}

/** Appends the atom's values to `out`, for a statement of many atoms. */
export function pushAtomValues(out: SqlValue[], atom: Atom): void {
  for (const c of ATOM_COLUMNS) out.push(bound(c.kind, atom[c.name]));
}

// The two below run for every atom of a session read again, so they are written
// out: reads and writes by a computed name cost several times as much there.
// They follow the table above (its tests check every column).

/** An Atom record from a row of `SELECT * FROM atoms`. */
export function atomFromRow(row: SqlRow): Atom {
  const atom: Atom = {
    id: row.id as string,
    title: (row.title ?? "") as string,
    body: (row.body ?? "") as string,
    parent_id: (row.parent_id ?? null) as string | null,
    session_id: row.session_id as string,
    timestamp: row.timestamp as number,
    noise: row.noise === 1,
    depth: (row.depth ?? 0) as number,
    raw_content: (row.raw_content ?? "") as string,
    children_parsed: row.children_parsed === 1,
  };
  if (row.x != null) atom.x = row.x as number;
  if (row.y != null) atom.y = row.y as number;
  if (row.color != null) atom.color = row.color as string;
  return atom;
}

const BUT_ID = ATOM_COLUMNS.map((c) => c.name).filter((name) => name !== "id");

function alikeIn(names: readonly StoredField[], a: Atom, b: Atom): boolean {
  for (const name of names) if ((a[name] ?? null) !== (b[name] ?? null)) return false;
  return true;
}

/** Whether the two records would store alike (the id aside): an undo writes only those that differ. */
export function storedAlike(a: Atom, b: Atom): boolean {
  return alikeIn(BUT_ID, a, b);
}

/**
 * Whether a held record reads back from the database as `read` does. The place
 * is the position map's to compare: a record's own x and y go stale as cards
 * move. The marks kept in memory only are dropped by a read, so a record
 * holding one differs.
 */
export function readsBackAs(held: Atom, read: Atom): boolean {
  return (
    held.title === read.title &&
    held.body === read.body &&
    (held.parent_id ?? null) === (read.parent_id ?? null) &&
    held.session_id === read.session_id &&
    held.timestamp === read.timestamp &&
    held.noise === read.noise &&
    held.depth === read.depth &&
    held.raw_content === read.raw_content &&
    held.children_parsed === read.children_parsed &&
    (held.color ?? null) === (read.color ?? null) &&
    held.relevant === undefined &&
    held.unstructured === undefined
  );
}

const FILE_ORDER = [...ATOM_COLUMNS].sort((a, b) => a.file - b.file);

/** The atom's members in a session file: a root's `parent_id` as null, absent optional ones left out. */
export function atomFileMembers(atom: Atom): Record<string, unknown> {
  const members: Record<string, unknown> = {};
  for (const { name, kind } of FILE_ORDER) {
    const value = atom[name];
    if (kind === "parent") members[name] = value ?? null;
    else if (kind !== "optional") members[name] = value;
    else if (value != null) members[name] = value;
  }
  return members;
}
