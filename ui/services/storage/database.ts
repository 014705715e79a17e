// The interface's only door to its SQLite database: one handle for the run, the
// schema and its migration, the demonstration session and every read and write.
//
// The order of the database is the plugin's to keep, not this module's: it runs
// a plugin's commands in the order they are sent, its writer runs the writes in
// that order and a read only once every write sent before it has finished. So
// every function below sends its statements at once, awaited or not, and keeps
// no queue. All it holds back is what is issued before the database is loaded
// and its tables are there; that goes out, in the order issued, the moment they
// are. A write of several statements is one batch: one transaction, so a
// failure or a crash half-way leaves none of it stored.
import { ATOM_COLUMN_LIST, ATOM_COLUMNS, atomFromRow, pushAtomValues } from "./atomColumns";
import {
  loadDatabase,
  sqlDatabase,
  type SqlDatabase,
  type SqlStatement,
  type SqlValue,
} from "./sqlPlugin";
import type { Atom, Session, SkiaLink } from "../types";

export const DATABASE_NAME = "sqlite:tavro.db";
export const ATOMS_PER_STATEMENT = 40;
export const IDS_PER_STATEMENT = 500;

let handle: SqlDatabase | null = null;
let opening: Promise<SqlDatabase> | null = null;
// True once statements may go straight to the plugin: the tables are there (or
// their creation failed, which is reported once and not tried again).
let sendsAtOnce = false;
// Statements issued before that, in the order issued; each is told the handle,
// or the failure of the open.
let heldBack: ((db: SqlDatabase | null, failure?: unknown) => void)[] = [];

function releaseHeldBack(db: SqlDatabase | null, failure?: unknown): void {
  const waiting = heldBack;
  heldBack = [];
  for (const send of waiting) send(db, failure);
}

/** The run's one handle; the first call opens the database and migrates it. */
export function getDatabase(): Promise<SqlDatabase> {
  if (opening) return opening;
  if (handle) return Promise.resolve(handle);
  opening = open().finally(() => {
    opening = null;
  });
  return opening;
}

// Sends at once when it may, else as soon as the open allows, keeping the order
// in which the statements were issued.
function whenOpen<T>(send: (db: SqlDatabase) => Promise<T>): Promise<T> {
  if (sendsAtOnce && handle) return send(handle);
  const answer = new Promise<T>((resolve, reject) => {
    heldBack.push((db, failure) => {
      if (db) send(db).then(resolve, reject);
      else reject(failure);
    });
  });
  // Opens the database when nobody has yet; the failure reaches `answer`.
  getDatabase().catch(() => undefined);
  return answer;
}

async function open(): Promise<SqlDatabase> {
  // Start-up waits for every round trip here, so the load, the tables and the
  // columns already there go out together: the plugin takes them in that order.
  const db = sqlDatabase(DATABASE_NAME);
  const loaded = loadDatabase(DATABASE_NAME);
  const tables = sendTables(db);
  try {
    await loaded;
  } catch (failure) {
    // Nothing is held: the next call tries again.
    releaseHeldBack(null, failure);
    throw failure;
  }
  // Held before migrating: a failed migration is reported once, never repeated.
  handle = db;
  let rest: Promise<void>;
  try {
    await tables.created;
    rest = finishMigration(db, await tables.present);
  } catch (failure) {
    sendsAtOnce = true;
    releaseHeldBack(null, failure);
    throw failure;
  }
  // The rest of the migration is on its way, ahead of everything issued since.
  sendsAtOnce = true;
  releaseHeldBack(db);
  await rest;
  return db;
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// A migration step: a column addition fails on a schema that already has the
// column, which is expected. Any other failure is logged, and the next steps are
// still tried: one column or index missing must not take every later one with it.
async function migrationStep(db: SqlDatabase, statement: string): Promise<void> {
  try {
    await db.execute(statement);
  } catch (error) {
    if (!/duplicate column/i.test(errorText(error)))
      console.error("[tavro:db] runMigrations", statement, error);
  }
}

async function ignoringFailure(step: Promise<unknown>): Promise<void> {
  try {
    await step;
  } catch {
    // The previous copy of the demonstration data may simply not be there.
  }
}

const CREATE_SESSIONS =
  "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, " +
  "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, " +
  "token_count INTEGER NOT NULL DEFAULT 0, origin TEXT NOT NULL DEFAULT 'internal', " +
  "query TEXT, url TEXT)";

const CREATE_ATOMS =
  "CREATE TABLE IF NOT EXISTS atoms (id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT NULL, " +
  "parent_id TEXT, session_id TEXT NOT NULL, timestamp INTEGER NOT NULL, " +
  "noise INTEGER NOT NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, " +
  "raw_content TEXT NOT NULL DEFAULT '', children_parsed INTEGER NOT NULL DEFAULT 0, " +
  "x REAL, y REAL, FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE)";

const CREATE_SKIA_LINKS =
  "CREATE TABLE IF NOT EXISTS skia_links (id TEXT PRIMARY KEY, from_id TEXT NOT NULL, " +
  "to_id TEXT NOT NULL, session_id TEXT NOT NULL, note TEXT)";

const CREATE_TABLES: SqlStatement[] = [CREATE_SESSIONS, CREATE_ATOMS, CREATE_SKIA_LINKS].map(
  (query) => ({ query, values: [] }),
);

export const COLUMN_ADDITIONS = [
  "ALTER TABLE sessions ADD COLUMN origin TEXT NOT NULL DEFAULT 'internal'",
  "ALTER TABLE sessions ADD COLUMN query TEXT",
  "ALTER TABLE sessions ADD COLUMN url TEXT",
  "ALTER TABLE sessions ADD COLUMN subtitle TEXT",
  "ALTER TABLE atoms ADD COLUMN depth INTEGER NOT NULL DEFAULT 0",
  "ALTER TABLE atoms ADD COLUMN raw_content TEXT NOT NULL DEFAULT ''",
  "ALTER TABLE atoms ADD COLUMN children_parsed INTEGER NOT NULL DEFAULT 0",
  "ALTER TABLE atoms ADD COLUMN x REAL",
  "ALTER TABLE atoms ADD COLUMN y REAL",
  "ALTER TABLE atoms ADD COLUMN color TEXT",
] as const;

const LINK_NOTE_ADDITION = "ALTER TABLE skia_links ADD COLUMN note TEXT";

// A session's atoms in load order, without a pass over every session's atoms
// and a sort: what opening a session costs then follows that session alone.
const ATOMS_BY_SESSION =
  "CREATE INDEX IF NOT EXISTS atoms_by_session ON atoms (session_id, timestamp)";

const PRESENT_COLUMNS =
  "SELECT 'sessions.' || name AS name FROM pragma_table_info('sessions') UNION ALL " +
  "SELECT 'atoms.' || name FROM pragma_table_info('atoms') UNION ALL " +
  "SELECT 'skia_links.' || name FROM pragma_table_info('skia_links')";

// "table.column" of an ALTER TABLE ... ADD COLUMN statement.
function addedColumn(statement: string): string {
  const [, table, column] = /^ALTER TABLE (\w+) ADD COLUMN (\w+)/.exec(statement) ?? [];
  return `${table}.${column}`;
}

const OLD_DEMO_ATOMS =
  "DELETE FROM atoms WHERE id IN ('demo-root','demo-navigate','demo-expand','demo-edit'," +
  "'demo-insert','demo-sessions','demo-noise')";

// One step: when the atoms cannot be removed, the session row is not either.
const DEMO_REMOVAL: SqlStatement[] = [
  { query: "DELETE FROM atoms WHERE session_id = 'demo'", values: [] },
  { query: "DELETE FROM sessions WHERE id = 'demo'", values: [] },
];

// Sends every step after the tables' creation at once (each failure is one to
// ignore, so none waits for the answer of another); answers when all are done.
function finishMigration(db: SqlDatabase, present: readonly { name: string }[]): Promise<void> {
  const there = new Set(present.map((row) => row.name));
  const steps = [...COLUMN_ADDITIONS, LINK_NOTE_ADDITION]
    .filter((statement) => !there.has(addedColumn(statement)))
    .map((statement) => migrationStep(db, statement));
  // The index only speeds reads up: without it everything still works.
  steps.push(migrationStep(db, ATOMS_BY_SESSION));
  steps.push(ignoringFailure(db.execute(OLD_DEMO_ATOMS)));
  steps.push(ignoringFailure(db.batch(DEMO_REMOVAL)));
  return Promise.all(steps).then(() => undefined);
}

// The tables' creation and the read of the columns already there, sent together.
function sendTables(db: SqlDatabase) {
  const created = db.batch(CREATE_TABLES);
  const present = db.select<{ name: string }>(PRESENT_COLUMNS);
  // Each is awaited, or not at all once an earlier step failed.
  created.catch(() => undefined);
  present.catch(() => undefined);
  return { created, present };
}

/** Creates the tables, adds the columns of later versions, removes the old demo copy. */
export async function runMigrations(db: SqlDatabase): Promise<void> {
  const tables = sendTables(db);
  await tables.created;
  await finishMigration(db, await tables.present);
}

/** Runs the statements in one transaction, after every write issued before: all land or none. */
export function runBatch(statements: SqlStatement[]): Promise<void> {
  if (statements.length === 0) return Promise.resolve();
  return whenOpen(async (db) => {
    await db.batch(statements);
  });
}

const flag = (value: boolean | undefined): number => (value ? 1 : 0);

/** The upsert of a session row. */
export function saveSessionStatement(session: Session): SqlStatement {
  // An upsert, never a replace: replacing the row would cascade to its atoms.
  const query =
    "INSERT INTO sessions (id, title, created_at, updated_at, pinned, token_count, origin, query, url, subtitle)\n" +
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)\n" +
    "ON CONFLICT(id) DO UPDATE SET title = excluded.title, created_at = excluded.created_at, " +
    "updated_at = excluded.updated_at, pinned = excluded.pinned, token_count = excluded.token_count, " +
    "origin = excluded.origin, query = excluded.query, url = excluded.url, subtitle = excluded.subtitle";
  const values: SqlValue[] = [
    session.id,
    session.title,
    session.created_at,
    session.updated_at,
    flag(session.pinned),
    session.token_count,
    session.origin,
    session.query ?? null,
    session.url ?? null,
    session.subtitle ?? null,
  ];
  return { query, values };
}

export function saveSession(session: Session): Promise<void> {
  const { query, values } = saveSessionStatement(session);
  return whenOpen(async (db) => {
    await db.execute(query, values);
  });
}

interface SessionRow {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
  pinned: number | null;
  token_count: number;
  origin: string | null;
  query: string | null;
  url: string | null;
  subtitle: string | null;
}

export function loadSessions(): Promise<Session[]> {
  return whenOpen(async (db) => {
    const rows = await db.select<SessionRow>(
      "SELECT * FROM sessions ORDER BY pinned DESC, updated_at DESC",
    );
    return rows.map((row) => ({
      id: row.id,
      title: row.title,
      created_at: row.created_at,
      updated_at: row.updated_at,
      pinned: row.pinned === 1,
      token_count: row.token_count,
      origin: (row.origin ?? "internal") as Session["origin"],
      query: row.query ?? null,
      url: row.url ?? null,
      subtitle: row.subtitle ?? null,
    }));
  });
}

function placeholderGroup(k: number): string {
  const width = ATOM_COLUMNS.length;
  const numbers = Array.from({ length: width }, (_, i) => `$${width * k + i + 1}`);
  return `(${numbers.join(", ")})`;
}

function chunks<T>(list: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

// Every full chunk has the same text: built once per size.
const upsertTexts = new Map<number, string>();

function upsertText(count: number): string {
  let text = upsertTexts.get(count);
  if (text === undefined) {
    text =
      `INSERT OR REPLACE INTO atoms (${ATOM_COLUMN_LIST})\n` +
      "VALUES " +
      Array.from({ length: count }, (_, k) => placeholderGroup(k)).join(", ");
    upsertTexts.set(count, text);
  }
  return text;
}

/** The upserts of `atoms`, 40 to a statement. */
export function saveAtomsStatements(atoms: readonly Atom[]): SqlStatement[] {
  return chunks(atoms, ATOMS_PER_STATEMENT).map((chunk) => {
    const values: SqlValue[] = [];
    for (const atom of chunk) pushAtomValues(values, atom);
    return { query: upsertText(chunk.length), values };
  });
}

/** Upserts atoms, 40 to a statement, in one transaction: a failed chunk stores none. */
export function saveAtoms(atoms: readonly Atom[]): Promise<void> {
  return runBatch(saveAtomsStatements(atoms));
}

export function saveAtomPosition(id: string, x: number, y: number): Promise<void> {
  return whenOpen(async (db) => {
    await db.execute("UPDATE atoms SET x = $1, y = $2 WHERE id = $3", [x, y, id]);
  });
}

export function saveAtomColor(id: string, color: string | null | undefined): Promise<void> {
  return whenOpen(async (db) => {
    await db.execute("UPDATE atoms SET color = $1 WHERE id = $2", [color ?? null, id]);
  });
}

const MARK_PARSED = "UPDATE atoms SET children_parsed = 1 WHERE id = $1";

export function markChildrenParsed(id: string): Promise<void> {
  return whenOpen(async (db) => {
    await db.execute(MARK_PARSED, [id]);
  });
}

/**
 * An expansion's children and the mark on their parent, in one transaction: a
 * crash between them would leave children under a parent offered for expansion.
 */
export function saveExpansion(children: readonly Atom[], parentId: string): Promise<void> {
  return runBatch([...saveAtomsStatements(children), { query: MARK_PARSED, values: [parentId] }]);
}

export function loadAtoms(sessionId: string): Promise<Atom[]> {
  return whenOpen(async (db) => {
    const rows = await db.select(
      "SELECT * FROM atoms WHERE session_id = $1 ORDER BY timestamp ASC",
      [sessionId],
    );
    return rows.map(atomFromRow);
  });
}

/** The deletions of atoms by id, 500 to a statement. */
export function deleteAtomsStatements(ids: readonly string[]): SqlStatement[] {
  return chunks(ids, IDS_PER_STATEMENT).map((chunk) => ({
    query: `DELETE FROM atoms WHERE id IN (${chunk.map((_, i) => `$${i + 1}`).join(", ")})`,
    values: chunk as SqlValue[],
  }));
}

/** Deletes atoms by id, 500 to a statement, in one transaction. */
export function deleteAtoms(ids: readonly string[]): Promise<void> {
  return runBatch(deleteAtomsStatements(ids));
}

/**
 * Brings the stored atoms to a state known in memory: deletes `removed`, then
 * upserts `changed`, in one transaction (an undo or redo step).
 */
export function replaceAtoms(removed: readonly string[], changed: readonly Atom[]): Promise<void> {
  return runBatch([...deleteAtomsStatements(removed), ...saveAtomsStatements(changed)]);
}

/** Removes the session row with its links and atoms, in one transaction. */
export function deleteSession(id: string): Promise<void> {
  return runBatch([
    { query: "DELETE FROM skia_links WHERE session_id = $1", values: [id] },
    { query: "DELETE FROM atoms WHERE session_id = $1", values: [id] },
    { query: "DELETE FROM sessions WHERE id = $1", values: [id] },
  ]);
}

export const DEMO_SESSION_ID = "demo";

export interface DemoAtom {
  id: string;
  title: string;
  x: number;
  y: number;
  body: string;
}

export const DEMO_ATOMS: readonly DemoAtom[] = [
  {
    id: "00000001-0000-4000-8000-000000000001",
    title: "Tavro",
    x: 580,
    y: 120,
    body: "This is an atom. Click to open it, click again to collapse it. Everything else shadows — not deleted, just suppressed. Drag the canvas to explore.",
  },
  {
    id: "00000001-0000-4000-8000-000000000002",
    title: "Navigate",
    x: 50,
    y: 0,
    body: "Drag any empty area to pan. Scroll to zoom toward the cursor. Double-click the canvas to fit all atoms in view. Shift-drag an atom to move it with all its descendants.",
  },
  {
    id: "00000001-0000-4000-8000-000000000004",
    title: "Head mode",
    x: 440,
    y: -80,
    body: "Click ◆ on any atom to enter head mode. Only that atom and its descendants stay visible — everything else hides. A breadcrumb appears above. Click ↩ to return to the full view.",
  },
  {
    id: "00000001-0000-4000-8000-000000000007",
    title: "Noise",
    x: 940,
    y: 0,
    body: 'This atom existed. It was: "I hope this guide was helpful! Let me know if you have questions :)". The noise filter removed it automatically. You can disable filtering in the session header.',
  },
  {
    id: "00000001-0000-4000-8000-000000000003",
    title: "Expand",
    x: 50,
    y: 300,
    body: "Click + on any atom to deep-parse it. In syntactic mode: HTML structure is extracted without AI. In semantic mode: Haiku decomposes the content into child atoms. The method depends on the session parser mode.",
  },
  {
    id: "00000001-0000-4000-8000-000000000005",
    title: "Connect",
    x: 540,
    y: 380,
    body: "Click SKIA in the header to enter link mode. Drag from one atom to another to create a cross-connection — a bond outside the parent-child tree. Useful for linking related concepts across branches.",
  },
  {
    id: "00000001-0000-4000-8000-000000000006",
    title: "Sessions",
    x: 980,
    y: 300,
    body: "Click ≡ to open the session panel. Sessions are persistent — your canvas survives restarts. Pin sessions to keep them on top. Export any session as a .tavro.json file to back it up or share it.",
  },
];

/** Writes the demonstration session afresh (the migration removed the last copy). */
export function seedDemoSession(): Promise<void> {
  const now = Date.now();
  const root = DEMO_ATOMS[0].id;
  return runBatch([
    {
      query:
        "INSERT OR IGNORE INTO sessions (id, title, created_at, updated_at, pinned, token_count, origin)\n" +
        "VALUES ('demo', 'Tavro — how it works', $1, $1, 1, 0, 'internal')",
      values: [now],
    },
    ...DEMO_ATOMS.map((atom) => {
      const isRoot = atom.id === root;
      return {
        query:
          "INSERT OR IGNORE INTO atoms (id, session_id, title, body, parent_id, timestamp, noise, depth, raw_content, children_parsed, x, y)\n" +
          "VALUES ($1, 'demo', $2, $3, $4, $5, 0, $6, '', 1, $7, $8)",
        values: [
          atom.id,
          atom.title,
          atom.body,
          isRoot ? null : root,
          now,
          isRoot ? 0 : 1,
          atom.x,
          atom.y,
        ],
      };
    }),
  ]);
}

interface LinkRow {
  id: string;
  from_id: string;
  to_id: string;
  session_id: string;
  note: string | null;
}

export function loadSkiaLinks(sessionId: string): Promise<SkiaLink[]> {
  return whenOpen(async (db) => {
    const rows = await db.select<LinkRow>("SELECT * FROM skia_links WHERE session_id = $1", [
      sessionId,
    ]);
    return rows.map((row) => {
      const link = {
        id: row.id,
        from_id: row.from_id,
        to_id: row.to_id,
        session_id: row.session_id,
      } as SkiaLink;
      if (row.note !== null && row.note !== undefined) link.note = row.note;
      return link;
    });
  });
}

function saveSkiaLinkStatement(link: SkiaLink): SqlStatement {
  return {
    query:
      "INSERT OR REPLACE INTO skia_links (id, from_id, to_id, session_id, note) VALUES ($1, $2, $3, $4, $5)",
    values: [link.id, link.from_id, link.to_id, link.session_id, link.note ?? null],
  };
}

export function saveSkiaLink(link: SkiaLink): Promise<void> {
  const { query, values } = saveSkiaLinkStatement(link);
  return whenOpen(async (db) => {
    await db.execute(query, values);
  });
}

/** Stores an imported session with its atoms and links in one transaction: all or nothing. */
export function saveImportedSession(
  session: Session,
  atoms: readonly Atom[],
  links: readonly SkiaLink[],
): Promise<void> {
  return runBatch([
    saveSessionStatement(session),
    ...saveAtomsStatements(atoms),
    ...links.map(saveSkiaLinkStatement),
  ]);
}

export function updateSkiaLinkNote(id: string, note: string): Promise<void> {
  return whenOpen(async (db) => {
    await db.execute("UPDATE skia_links SET note = $1 WHERE id = $2", [
      note === "" ? null : note,
      id,
    ]);
  });
}

export function deleteSkiaLink(id: string): Promise<void> {
  return whenOpen(async (db) => {
    await db.execute("DELETE FROM skia_links WHERE id = $1", [id]);
  });
}
