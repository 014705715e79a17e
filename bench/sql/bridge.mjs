// Writes 10,000 atoms through the real bridge, in the statements of 40 atoms that
// the database layer sends (each awaited), and reads them back, from the page
// of the running program.
// usage: scripts/with-test-session node bench/sql/bridge.mjs

import { startTavro } from "../../tests/e2e/harness.mjs";

const tavro = await startTavro();
try {
  const result = await tavro.execute(`
    const call = (cmd, args) => window.__TAVRO__.invoke(cmd, args);
    return (async () => {
      const db = "sqlite:bench.db";
      await call("plugin:sql|load", { db });
      await call("plugin:sql|execute", { db, values: [], query:
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)" });
      await call("plugin:sql|execute", { db, values: [], query:
        "CREATE TABLE atoms (id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT NULL, parent_id TEXT, session_id TEXT NOT NULL, timestamp INTEGER NOT NULL, noise INTEGER NOT NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, raw_content TEXT NOT NULL DEFAULT '', children_parsed INTEGER NOT NULL DEFAULT 0, x REAL, y REAL, color TEXT, FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE)" });
      await call("plugin:sql|execute", { db, values: [], query: "INSERT INTO sessions VALUES ('bench', 'Bench', 1, 1)" });
      const columns = 13, perStatement = 40, total = 10000;
      const started = performance.now();
      for (let first = 0; first < total; first += perStatement) {
        const rows = [], values = [];
        for (let i = first; i < first + perStatement; i++) {
          const base = values.length;
          rows.push("(" + Array.from({ length: columns }, (_, k) => "$" + (base + k + 1)).join(", ") + ")");
          values.push("atom-" + i, "Title " + i, "Body of atom " + i + " ".repeat(40), i % 7 ? "atom-" + (i - 1) : null,
                      "bench", 1700000000000 + i, 0, i % 5, "raw " + i, 0, i * 1.5, i * 2.5, null);
        }
        await call("plugin:sql|execute", { db, values, query:
          "INSERT OR REPLACE INTO atoms (id, title, body, parent_id, session_id, timestamp, noise, depth, raw_content, children_parsed, x, y, color) VALUES " + rows.join(", ") });
      }
      const wrote = performance.now();
      const back = await call("plugin:sql|select", { db, values: ["bench"], query: "SELECT * FROM atoms WHERE session_id = $1 ORDER BY timestamp" });
      const read = performance.now();
      return { write: wrote - started, read: read - wrote, rows: back.length };
    })();`);
  console.log(
    `through the bridge: ${result.rows} atoms written in ${(result.write / 1000).toFixed(3)} s, read back in ${(result.read / 1000).toFixed(3)} s`,
  );
  console.log("compare: the sqlite3 command line in build/bench/sql/sql_bench");
} finally {
  await tavro.stop();
}
