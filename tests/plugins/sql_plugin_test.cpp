// The SQL plugin through its commands, as the page's database layer uses it.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugins/sql_test_support.hpp"

namespace tavro::tests {
namespace {

namespace fs = std::filesystem;

// Sends the SQL plugin's commands to a real SQLite file under a temporary home and checks the
// answers. A test calls load first, because statements for a database that is not loaded are
// refused. The execute and select helpers serve statements that should succeed, run gives the raw
// answer where a failure is expected, and call_async issues commands without waiting, for tests of
// order and concurrency. Where a command cannot show the result, the tests look at the pool or
// open the file with SQLite directly.
TEST_F(SqlPluginTest, LoadCreatesTheDirectoryAndTheFileUnderTheConfigurationHome) {
  ASSERT_FALSE(fs::exists(app_dir()));
  load();
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "tavro.db"));
  // A second load of the same name keeps the open pool.
  auto pool = plugin.database(kDb);
  load();
  EXPECT_EQ(plugin.database(kDb), pool);
}

TEST_F(SqlPluginTest, EveryConnectionOfThePoolHasTheLogAndForeignKeys) {
  load();
  // Slow reads issued together make the pool open every connection it may.
  const std::string slow =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
      "SELECT count(*) AS c FROM n";
  std::vector<std::future<Answer>> pending;
  for (int i = 0; i < 40; ++i)
    pending.push_back(call_async(
        plugin, "select", {{"db", kDb}, {"query", slow}, {"values", nlohmann::json::array()}}));
  for (auto& future : pending) {
    Answer answer = wait_answer(future);
    ASSERT_TRUE(answer.ok) << answer.payload;
    EXPECT_EQ(answer.value()[0]["c"], 300000);
  }
  auto pool = plugin.database(kDb);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->connection_count(), shell::plugins::SqlDatabase::kMaxConnections);
  int probed = 0;
  pool->for_each_connection([&](shell::plugins::SqlConnection& connection) {
    const auto none = nlohmann::json::array();
    auto mode = connection.select("SELECT * FROM pragma_journal_mode", none);
    auto keys = connection.select("SELECT * FROM pragma_foreign_keys", none);
    auto reads_only = connection.select("SELECT * FROM pragma_query_only", none);
    ASSERT_TRUE(mode && keys && reads_only)
        << (mode ? "" : mode.error()) << (keys ? "" : keys.error())
        << (reads_only ? "" : reads_only.error());
    EXPECT_EQ(nlohmann::json::parse(*mode)[0]["journal_mode"], "wal");
    EXPECT_EQ(nlohmann::json::parse(*keys)[0]["foreign_keys"], 1);
    // The writer comes first; every reader refuses writes on its own.
    EXPECT_EQ(nlohmann::json::parse(*reads_only)[0]["query_only"], probed == 0 ? 0 : 1);
    ++probed;
  });
  EXPECT_EQ(probed, 10);
}

TEST_F(SqlPluginTest, ParametersAreBoundByTheirNumber) {
  load();
  execute("CREATE TABLE t (a TEXT, b TEXT, c TEXT)");
  // With "one" as $1 and "two" as $2, the row becomes two, one, two: the number decides, not the
  // position, and one value can serve twice.
  execute("INSERT INTO t (a, b, c) VALUES ($2, $1, $2)", {"one", "two"});
  EXPECT_EQ(select("SELECT a, b, c FROM t"),
            nlohmann::json::parse(R"([{"a": "two", "b": "one", "c": "two"}])"));
  EXPECT_EQ(select("SELECT count(*) AS n FROM t WHERE a = $1 AND c = $1", {"two"})[0]["n"], 1);
}

TEST_F(SqlPluginTest, ValuesAreDecodedByTheColumnsDeclaredType) {
  load();
  execute("CREATE TABLE v (i INTEGER, r REAL, t TEXT, b BLOB, n NUMERIC, u)");
  // Every JSON number travels as a double; the column's affinity decides.
  execute("INSERT INTO v VALUES ($1, $1, $2, $3, $1, $1)", {5, "text", 2.5});
  execute("INSERT INTO v VALUES ($1, $2, $3, $4, $5, $6)",
          {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  auto rows = select("SELECT * FROM v ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  // The 5 is bound as 5.0. INTEGER and NUMERIC columns turn it into the integer 5, while the REAL
  // and untyped columns keep a float.
  EXPECT_TRUE(rows[0]["i"].is_number_integer());
  EXPECT_EQ(rows[0]["i"], 5);
  EXPECT_TRUE(rows[0]["r"].is_number_float());
  EXPECT_EQ(rows[0]["r"].get<double>(), 5.0);
  EXPECT_EQ(rows[0]["t"], "text");
  EXPECT_TRUE(rows[0]["b"].is_number_float());  // no conversion in a BLOB column
  EXPECT_TRUE(rows[0]["n"].is_number_integer());
  EXPECT_TRUE(rows[0]["u"].is_number_float());  // no declared type: by storage class
  // A null stays null in every column and is not coerced to 0 or an empty string.
  for (const auto& [column, value] : rows[1].items()) EXPECT_TRUE(value.is_null()) << column;
}

TEST_F(SqlPluginTest, AValueOfAnotherStorageClassIsCoercedNeverACrash) {
  load();
  execute("CREATE TABLE m (i INTEGER, r REAL, t TEXT)");
  struct Case {
    const char* insert;
    const char* column;
    nlohmann::json expected;
  };
  // SQLite keeps a value it cannot convert in its own storage class, so the text and 2.75 really
  // sit in the INTEGER column. Reading by declared type then gives 0 for the text and cuts 2.75
  // down to 2.
  const Case cases[] = {
      {"INSERT INTO m (i) VALUES ('not a number')", "i", 0},
      {"INSERT INTO m (i) VALUES (2.75)", "i", 2},
      {"INSERT INTO m (r) VALUES ('x')", "r", 0.0},
      {"INSERT INTO m (t) VALUES (x'41')", "t", "A"},
      // Bytes that are not UTF-8 cannot travel in JSON; they become U+FFFD.
      {"INSERT INTO m (t) VALUES (x'61ff62')", "t",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    execute("DELETE FROM m");
    execute(c.insert);
    auto rows = select(std::string("SELECT ") + c.column + " FROM m");
    ASSERT_EQ(rows.size(), 1u) << c.insert;
    EXPECT_EQ(rows[0][c.column], c.expected) << c.insert;
    const auto& value = rows[0][c.column];
    // The JSON library treats 0 and 0.0 as equal, so the kind of number has to be compared
    // separately.
    EXPECT_EQ(value.is_number_integer(), c.expected.is_number_integer()) << c.insert;
    EXPECT_EQ(value.is_number_float(), c.expected.is_number_float()) << c.insert;
  }
}

// Rows are written as text while they are read: the text must be the one
// nlohmann::json gives for the same values, escapes, number forms and the
// order and uniqueness of an object's keys included.
TEST_F(SqlPluginTest, RowsAreAnsweredAsTheTextDumpGivesOfTheirValues) {
  load();
  execute("CREATE TABLE d (i INTEGER, r REAL, t TEXT)");
  execute("INSERT INTO d VALUES (7, 5, 'x')");
  using J = nlohmann::json;
  struct Case {
    const char* query;
    J expected;
  };
  const Case cases[] = {
      {"SELECT 'a\"b\\c/d' AS v", J::array({{{"v", "a\"b\\c/d"}}})},
      {"SELECT char(1, 8, 9, 10, 12, 13, 31, 32, 127) AS v",
       J::array({{{"v", "\x01\b\t\n\f\r\x1f \x7f"}}})},
      {"SELECT '\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80' AS v",
       J::array({{{"v", "\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80"}}})},
      {"SELECT CAST(x'61ff62' AS TEXT) AS v", J::array({{{"v",
                                                          "a\xEF\xBF\xBD"
                                                          "b"}}})},
      // Long ASCII runs are checked a word at a time: a bad byte after a run,
      // inside a later word, and a sequence across a word's edge.
      {"SELECT CAST(x'6161616161616161ff62' AS TEXT) AS v", J::array({{{"v",
                                                                        "aaaaaaaa\xEF\xBF\xBD"
                                                                        "b"}}})},
      {"SELECT CAST(x'616161616161616161616161ff61616161616161' AS TEXT) AS v",
       J::array({{{"v",
                   "aaaaaaaaaaaa\xEF\xBF\xBD"
                   "aaaaaaa"}}})},
      {"SELECT CAST(x'61616161616161c3a96161616161616161' AS TEXT) AS v",
       J::array({{{"v",
                   "aaaaaaa\xC3\xA9"
                   "aaaaaaaa"}}})},
      {"SELECT '' AS v, NULL AS w", J::array({{{"v", ""}, {"w", nullptr}}})},
      {"SELECT 0 AS a, -1 AS b, 9223372036854775807 AS c, -9223372036854775808 AS d",
       J::array({{{"a", 0}, {"b", -1}, {"c", INT64_MAX}, {"d", INT64_MIN}}})},
      {"SELECT 0.1 AS a, -2.5e-300 AS b, 1e300 AS c, 5.0 AS d, 1.0 / 3 AS e",
       J::array({{{"a", 0.1}, {"b", -2.5e-300}, {"c", 1e300}, {"d", 5.0}, {"e", 1.0 / 3}}})},
      {"SELECT x'00ff10' AS a, x'' AS b",
       J::array({{{"a", J::array({0, 255, 16})}, {"b", J::array()}}})},
      // Declared types decide: a whole number in a REAL column stays a real.
      {"SELECT i, r, t FROM d", J::array({{{"i", 7}, {"r", 5.0}, {"t", "x"}}})},
      {"SELECT 1 AS b, 2 AS a, 3 AS b", J::array({{{"a", 2}, {"b", 3}}})},
      {"SELECT 1 AS \"q\"\"u\\o\te\"", J::array({{{"q\"u\\o\te", 1}}})},
      {"SELECT 1 AS n UNION ALL SELECT 2", J::array({{{"n", 1}}, {{"n", 2}}})},
      {"SELECT 1 AS n WHERE 0", J::array()},
      {"-- nothing to run", J::array()},
  };
  for (const auto& c : cases) {
    Answer answer = run("select", c.query);
    ASSERT_TRUE(answer.ok) << c.query << ": " << answer.payload;
    EXPECT_EQ(answer.payload, c.expected.dump()) << c.query;
  }
}

TEST_F(SqlPluginTest, ConstraintViolationsFailWithSqlitesOwnTexts) {
  load();
  execute(kCreateSessions);
  execute(kCreateAtoms);
  auto values = atom_values(1, "no-such-session");
  Answer missing_session = run("execute", atoms_insert(1), values);
  EXPECT_FALSE(missing_session.ok);
  EXPECT_EQ(missing_session.payload, "FOREIGN KEY constraint failed");
  EXPECT_EQ(select("SELECT count(*) AS n FROM atoms")[0]["n"], 0);

  // With the session in place the foreign key holds, which leaves the missing title as the only
  // violation.
  execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES ('s', 'S', 1, 1)");
  values = atom_values(1, "s");
  // Index 1 is the title, as the constraint error below confirms.
  values[1] = nullptr;
  Answer no_title = run("execute", atoms_insert(1), values);
  EXPECT_FALSE(no_title.ok);
  EXPECT_EQ(no_title.payload, "NOT NULL constraint failed: atoms.title");
}

TEST_F(SqlPluginTest, AChunkOfFortyAtomsBindsItsFiveHundredTwentyValues) {
  load();
  execute(kCreateSessions);
  execute(kCreateAtoms);
  execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES ('s', 'S', 1, 1)");
  nlohmann::json values = nlohmann::json::array();
  for (int i = 0; i < 40; ++i)
    for (auto& v : atom_values(i, "s")) values.push_back(v);
  // Each atom has 13 values, and 40 times 13 is 520.
  ASSERT_EQ(values.size(), 520u);
  EXPECT_EQ(execute(atoms_insert(40), values)[0], 40);
  auto rows = select("SELECT * FROM atoms WHERE session_id = $1 ORDER BY timestamp ASC", {"s"});
  ASSERT_EQ(rows.size(), 40u);
  const auto& last = rows[39];
  EXPECT_EQ(last["id"], "atom-39");
  EXPECT_EQ(last["parent_id"], "atom-0");
  // The number does not fit in 32 bits, but it is below 2^53, so it survives the trip as a double
  // exactly.
  EXPECT_EQ(last["timestamp"], 1700000000039);
  EXPECT_TRUE(last["timestamp"].is_number_integer());
  EXPECT_EQ(last["x"], 409.5);
  EXPECT_EQ(last["color"], "#aabbcc");
  // Atom 0 has neither a parent nor a color while atom 39 has both, so nulls and values are both
  // seen to land in the right row of a large insert.
  EXPECT_TRUE(rows[0]["parent_id"].is_null());
  EXPECT_TRUE(rows[0]["color"].is_null());
}

TEST_F(SqlPluginTest, AStatementOfSeveralMebibytesWorks) {
  load();
  execute("CREATE TABLE big (body TEXT)");
  // This is 6,291,456 bytes. It goes once inside the SQL text and once as a bound value, and the
  // extra "y" tells the two rows apart.
  const std::string body(6 << 20, 'x');
  EXPECT_EQ(execute("INSERT INTO big VALUES ('" + body + "')")[0], 1);
  execute("INSERT INTO big VALUES ($1)", {body + "y"});
  auto rows = select("SELECT length(body) AS n FROM big ORDER BY rowid");
  EXPECT_EQ(rows[0]["n"], body.size());
  EXPECT_EQ(rows[1]["n"], body.size() + 1);
}

TEST_F(SqlPluginTest, WritesIssuedWithoutWaitingLandInIssueOrder) {
  load();
  execute("CREATE TABLE log (seq INTEGER, last INTEGER)");
  execute("INSERT INTO log (seq, last) VALUES (-1, -1)");
  std::vector<std::future<Answer>> pending;
  for (int i = 0; i < 1000; ++i) {
    // Even numbers insert a row and odd ones update the row with seq -1, so two different
    // statements alternate in the queue.
    const bool insert = i % 2 == 0;
    pending.push_back(call_async(plugin, "execute",
                                 {{"db", kDb},
                                  {"query", insert ? "INSERT INTO log (seq) VALUES ($1)"
                                                   : "UPDATE log SET last = $1 WHERE seq = -1"},
                                  {"values", {i}}}));
  }
  for (auto& future : pending) ASSERT_TRUE(wait_answer(future).ok);
  auto rows = select("SELECT seq FROM log WHERE seq >= 0 ORDER BY rowid");
  ASSERT_EQ(rows.size(), 500u);
  // Rowid order is the order of insertion, so row 3 must hold 6. Any overtaking among the inserts
  // would break the sequence.
  for (int k = 0; k < 500; ++k) ASSERT_EQ(rows[k]["seq"], 2 * k) << "row " << k;
  // The last update issued carries 999; a smaller number would mean that an older update ran after
  // it.
  EXPECT_EQ(select("SELECT last FROM log WHERE seq = -1")[0]["last"], 999);
}

// A read may also see writes issued after it, never miss one issued before.
TEST_F(SqlPluginTest, AReadSeesTheWritesIssuedBeforeIt) {
  load();
  execute("CREATE TABLE c (n INTEGER)");
  std::vector<std::future<Answer>> counts;
  for (int i = 0; i < 200; ++i) {
    // The returned future is dropped on purpose. It comes from a promise, so its destructor does
    // not wait, and the read below is issued while the write may still be pending.
    call_async(plugin, "execute",
               {{"db", kDb}, {"query", "INSERT INTO c VALUES ($1)"}, {"values", {i}}});
    counts.push_back(call_async(plugin, "select",
                                {{"db", kDb},
                                 {"query", "SELECT count(*) AS n FROM c"},
                                 {"values", nlohmann::json::array()}}));
  }
  for (int i = 0; i < 200; ++i) {
    Answer answer = wait_answer(counts[i]);
    ASSERT_TRUE(answer.ok) << answer.payload;
    // Read i is issued after i + 1 inserts, so read 0 must count at least 1.
    EXPECT_GE(answer.value()[0]["n"].get<int>(), i + 1) << "read " << i;
  }
}

TEST_F(SqlPluginTest, ClosingAtExitCheckpointsTheLogIntoTheFile) {
  load();
  execute("CREATE TABLE kept (v TEXT)");
  for (int i = 0; i < 20; ++i) execute("INSERT INTO kept VALUES ($1)", {std::to_string(i)});
  const fs::path file = app_dir() / "tavro.db";
  const fs::path log = app_dir() / "tavro.db-wal";
  ASSERT_TRUE(fs::exists(log));
  // The log must hold data before the exit, or finding it empty afterwards would prove nothing.
  ASSERT_GT(fs::file_size(log), 0u);

  plugin.on_exit();
  // SQLite may delete the log or leave it empty, and both are accepted.
  EXPECT_FALSE(fs::exists(log) && fs::file_size(log) > 0);
  // The rows are in the main file itself: read it with the log out of reach.
  sqlite3* db = nullptr;
  const std::string uri = "file:" + file.string() + "?immutable=1";
  ASSERT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM kept", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 20);
  // The statement has to be finalized first, because sqlite3_close refuses to close a connection
  // that still has one.
  sqlite3_finalize(statement);
  sqlite3_close(db);

  // After the exit the database is no longer loaded.
  Answer late = run("select", "SELECT 1");
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.payload, "database sqlite:tavro.db is not loaded");
}

// A page script must not be able to change what every connection relies on:
// the schema, foreign keys, the log, read-only readers, or the plugin's own
// transactions (a BEGIN left open holds the writer, or pins a reader to an
// old snapshot, for the rest of the run).
TEST_F(SqlPluginTest, PageStatementsCannotChangeTheConnectionsSettingsOrTransactions) {
  load();
  execute(kCreateSessions);
  const char* refused[] = {
      "PRAGMA writable_schema = ON",
      "PRAGMA writable_schema",
      "PRAGMA foreign_keys = OFF",
      "PRAGMA journal_mode = DELETE",
      "PRAGMA query_only = OFF",
      "PRAGMA locking_mode = EXCLUSIVE",
      "PRAGMA schema_version = 7",
      "BEGIN",
      "BEGIN IMMEDIATE",
      "COMMIT",
      "END",
      "ROLLBACK",
      "SAVEPOINT s",
      "RELEASE s",
  };
  for (const char* command : {"execute", "select"}) {
    for (const char* sql : refused) {
      Answer answer = run(command, sql);
      EXPECT_FALSE(answer.ok) << command << " " << sql;
      EXPECT_EQ(answer.payload, "not authorized") << command << " " << sql;
    }
  }
  EXPECT_FALSE(run("execute",
                   "UPDATE sqlite_master SET sql = 'CREATE TABLE sessions (' WHERE "
                   "name = 'sessions'")
                   .ok);

  // Neither connection was left inside a transaction: a batch begins its own,
  // and a read sees the write before it.
  const std::string insert =
      "INSERT INTO sessions (id, title, created_at, updated_at) VALUES ($1, 't', 1, 1)";
  Answer batched = call(plugin, "batch",
                        {{"db", kDb}, {"statements", {{{"query", insert}, {"values", {"a"}}}}}});
  EXPECT_TRUE(batched.ok) << batched.payload;
  execute(insert, {"b"});
  EXPECT_EQ(select("SELECT count(*) AS n FROM sessions")[0]["n"], 2);

  // A select only reads, whichever connection runs it.
  Answer returning = run("select",
                         "INSERT INTO sessions (id, title, created_at, updated_at) "
                         "VALUES ('c', 't', 1, 1) RETURNING id");
  EXPECT_FALSE(returning.ok);
  EXPECT_EQ(returning.payload, "select runs only statements that read; send writes with execute");
  EXPECT_EQ(select("SELECT count(*) AS n FROM sessions")[0]["n"], 2);

  // What the interface and the diagnostics send still works, and the file
  // opens as it was.
  EXPECT_EQ(select("SELECT name FROM pragma_table_info('sessions') WHERE name = 'url'").size(), 1u);
  EXPECT_EQ(select("PRAGMA integrity_check"),
            nlohmann::json::parse(R"([{"integrity_check":"ok"}])"));
  EXPECT_EQ(select("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
  plugin.on_exit();
  load();
  EXPECT_EQ(select("SELECT count(*) AS n FROM sessions")[0]["n"], 2);
}

TEST_F(SqlPluginTest, BadArgumentsAreRefusedBeforeAnyStatementRuns) {
  load();
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  };
  // The database is loaded, so the refusals of execute and select come from their arguments and
  // not from a missing database.
  const Case cases[] = {
      {"load", nlohmann::json::object(),
       "invalid args `db` for command `load`: command load missing required key db"},
      {"load",
       {{"db", nullptr}},
       "invalid args `db` for command `load`: invalid type: null, expected a string"},
      {"load",
       {{"db", "tavro.db"}},
       "invalid database name \"tavro.db\": it must begin with \"sqlite:\""},
      {"load",
       {{"db", "sqlite:../escape.db"}},
       "invalid database name \"sqlite:../escape.db\": it must name a file inside the "
       "configuration directory"},
      {"execute",
       {{"db", kDb}},
       "invalid args `query` for command `execute`: command execute missing required key query"},
      {"select",
       {{"db", kDb}, {"query", "SELECT 1"}, {"values", "1"}},
       "invalid args `values` for command `select`: invalid type: string \"1\", expected a "
       "sequence"},
      {"close",
       {{"db", 3}},
       "invalid args `db` for command `close`: invalid type: integer `3`, expected a string"},
      {"vacuum", {{"db", kDb}}, "plugin sql: unknown command vacuum"},
  };
  for (const auto& c : cases) {
    Answer answer = call(plugin, c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.payload, c.error);
  }
  // The name that climbs out of the directory must not leave a file behind either.
  EXPECT_FALSE(fs::exists(m_home.path() / "escape.db"));
}

}  // namespace
}  // namespace tavro::tests
