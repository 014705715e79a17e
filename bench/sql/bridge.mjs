// Writes 10,000 atoms through the real bridge with the database layer's
// saveAtoms (statements of 40 atoms, all in one batch), from the page of the
// running program, and the sqlite3 command doing the same inserts in WAL mode
// in one transaction, round after round (A B A B); prints the medians and
// their ratio.
// usage: scripts/with-test-session node bench/sql/bridge.mjs

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startTavro } from "../../tests/e2e/harness.mjs";
import { median } from "../measure.mjs";

const ROUNDS = 5;
const TOTAL = 10000;
const PER_STATEMENT = 40;

const SCHEMA = [
  "CREATE TABLE sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, token_count INTEGER NOT NULL DEFAULT 0, origin TEXT NOT NULL DEFAULT 'internal', query TEXT, url TEXT, subtitle TEXT)",
  "CREATE TABLE atoms (id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT NULL, parent_id TEXT, session_id TEXT NOT NULL, timestamp INTEGER NOT NULL, noise INTEGER NOT NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, raw_content TEXT NOT NULL DEFAULT '', children_parsed INTEGER NOT NULL DEFAULT 0, x REAL, y REAL, color TEXT, FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE)",
];

// The same atoms on both sides (the page builds them from this source).
const ATOM_SOURCE = `(i, session) => ({ id: session + "-" + i, title: "Atom " + i,
  body: "The body of atom " + i + ", a paragraph of ordinary length that a parsed answer would give a card.",
  parent_id: i ? session + "-0" : null, session_id: session, timestamp: 1700000000000 + i,
  noise: false, depth: i ? 1 : 0, raw_content: "<p>The source text of atom " + i + ".</p>",
  children_parsed: false, x: (i % 100) * 280, y: Math.floor(i / 100) * 90.5,
  color: i % 3 ? null : "#7aa2f7" })`;
const atom = eval(ATOM_SOURCE);

const literal = (v) =>
  v === null
    ? "NULL"
    : typeof v === "string"
      ? `'${v.replaceAll("'", "''")}'`
      : typeof v === "boolean"
        ? String(Number(v))
        : String(v);

function sqlite3Script(session) {
  const columns =
    "id, title, body, parent_id, session_id, timestamp, noise, depth, raw_content, children_parsed, x, y, color";
  const lines = [
    "PRAGMA journal_mode = WAL;",
    "PRAGMA foreign_keys = ON;",
    "BEGIN;",
  ];
  for (let first = 0; first < TOTAL; first += PER_STATEMENT) {
    const rows = [];
    for (let i = first; i < first + PER_STATEMENT; i++) {
      const a = atom(i, session);
      rows.push(
        `(${[a.id, a.title, a.body, a.parent_id, a.session_id, a.timestamp, a.noise, a.depth, a.raw_content, a.children_parsed, a.x, a.y, a.color].map(literal).join(", ")})`,
      );
    }
    lines.push(
      `INSERT OR REPLACE INTO atoms (${columns}) VALUES ${rows.join(", ")};`,
    );
  }
  lines.push("COMMIT;");
  return lines.join("\n");
}

function sqlite3Round(dir, round) {
  const file = join(dir, `cli-${round}.db`);
  execFileSync("sqlite3", [file], {
    input: `PRAGMA journal_mode = WAL;\n${SCHEMA.join(";\n")};\nINSERT INTO sessions (id, title, created_at, updated_at) VALUES ('bench', 'Bench', 1, 1);\n`,
    stdio: ["pipe", "ignore", "inherit"],
  });
  const script = sqlite3Script("bench");
  const started = process.hrtime.bigint();
  execFileSync("sqlite3", [file], {
    input: script,
    stdio: ["pipe", "ignore", "inherit"],
  });
  return Number(process.hrtime.bigint() - started) / 1e9;
}

const dir = mkdtempSync(join(tmpdir(), "tavro-bench-bridge-"));
const tavro = await startTavro();
try {
  await tavro.scriptTimeout(600000);
  const bridge = [];
  const cli = [];
  console.log(
    `${TOTAL} atoms, statements of ${PER_STATEMENT}, one transaction each side`,
  );
  for (let round = 1; round <= ROUNDS; round++) {
    const seconds = await tavro.execute(
      `const { database: db } = window.__TAVRO_TEST__;
      const atom = ${ATOM_SOURCE};
      return (async () => {
        const session = "bench-" + arguments[0];
        await db.saveSession({ id: session, title: "Bench", created_at: 1, updated_at: 1, pinned: false,
          token_count: 0, origin: "internal", query: null, url: null, subtitle: null });
        const atoms = Array.from({ length: ${TOTAL} }, (_, i) => atom(i, session));
        const started = performance.now();
        await db.saveAtoms(atoms);
        const took = (performance.now() - started) / 1000;
        if ((await db.loadAtoms(session)).length !== ${TOTAL}) throw new Error("atoms missing");
        await db.deleteSession(session);
        return took;
      })();`,
      [round],
    );
    bridge.push(seconds);
    cli.push(sqlite3Round(dir, round));
    console.log(
      `round ${round}: through the bridge ${bridge.at(-1).toFixed(3)} s, sqlite3 command (WAL) ${cli.at(-1).toFixed(3)} s`,
    );
  }
  const b = median(bridge);
  const c = median(cli);
  console.log(
    `median: through the bridge ${b.toFixed(3)} s, sqlite3 command ${c.toFixed(3)} s; bridge / sqlite3 = ${(b / c).toFixed(2)}x (goal: within 1.5x)`,
  );
} finally {
  await tavro.stop();
  rmSync(dir, { recursive: true, force: true });
}
