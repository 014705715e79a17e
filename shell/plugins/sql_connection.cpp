#include "shell/plugins/sql_connection.hpp"

#include <mutex>
#include <string>

#include "shell/plugins/sql_parameters.hpp"
#include "shell/plugins/sql_values.hpp"
#include "shell/plugins/utf8.hpp"

namespace tavro::shell::plugins {

namespace {

constexpr int kBusyTimeoutMs = 5000;

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Error sqlite_error(sqlite3* db) {
  return make_error(sqlite3_errmsg(db));
}

// Prepares the one statement of `sql`. Text after it that holds a further
// statement is refused rather than silently dropped; blanks and comments may
// follow. A null statement means the text held nothing to run.
Result<StatementPtr> prepare_single(sqlite3* db, std::string_view text) {
  auto numbered = number_parameters(text);
  if (!numbered) return Error{numbered.error()};
  const std::string_view sql = *numbered;
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, &tail) != SQLITE_OK)
    return sqlite_error(db);
  StatementPtr statement(raw);
  const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
  if (rest.find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos) return statement;
  sqlite3_stmt* next = nullptr;
  const int rc =
      sqlite3_prepare_v3(db, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
  StatementPtr second(next);
  if (rc != SQLITE_OK || second)
    return make_error("the SQL text holds more than one statement; send one at a time");
  return statement;
}

Status run_pragma(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return Ok{};
  std::string text = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return make_error(text);
}

// SQLite's memory statistics take one process-wide lock on every allocation,
// which serialises the pool's threads; nothing here reads the statistics.
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Result<std::unique_ptr<SqlConnection>> SqlConnection::open(const std::filesystem::path& file) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
  const std::string prefix = "cannot open database " + file.string() + ": ";
  if (rc != SQLITE_OK) return make_error(prefix + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_set_authorizer(db, &SqlConnection::authorize, connection.get());
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"})
    if (auto status = run_pragma(db, pragma); !status) return make_error(prefix + status.error());
  return connection;
}

SqlConnection::~SqlConnection() {
  // The last connection of a file to close checkpoints the log into it.
  if (m_db) sqlite3_close_v2(m_db);
}

Result<nlohmann::json> SqlConnection::execute(std::string_view sql, const nlohmann::json& values) {
  auto prepared = prepare_single(m_db, sql);
  if (!prepared) return Error{prepared.error()};
  StatementPtr statement = std::move(*prepared);
  int64_t changed = 0;
  if (statement) {
    if (auto bound = bind_values(statement.get(), values); !bound) return Error{bound.error()};
    const int64_t before = sqlite3_total_changes64(m_db);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqlite_error(m_db);
    // sqlite3_changes keeps the count of the last data change, so a statement
    // that changed nothing (DDL among them) must not report it again.
    if (sqlite3_total_changes64(m_db) != before) changed = sqlite3_changes64(m_db);
  }
  return nlohmann::json::array({changed, static_cast<int64_t>(sqlite3_last_insert_rowid(m_db))});
}

int SqlConnection::authorize(void* self, int action, const char*, const char*, const char*,
                             const char*) {
  if (action == SQLITE_TRANSACTION && static_cast<SqlConnection*>(self)->m_in_batch)
    return SQLITE_DENY;
  return SQLITE_OK;
}

Result<nlohmann::json> SqlConnection::batch(const std::vector<SqlStatement>& statements) {
  auto answers = nlohmann::json::array();
  if (statements.empty()) return answers;
  // Immediate: the write lock is taken up front, so a reader's snapshot can
  // never make the transaction fail half-way for being stale.
  if (auto begun = run_pragma(m_db, "BEGIN IMMEDIATE"); !begun) return Error{begun.error()};
  m_in_batch = true;
  for (const auto& statement : statements) {
    auto answer = execute(statement.query, statement.values);
    if (!answer) {
      m_in_batch = false;
      // Some errors (a full disk, a lost lock) have rolled back already.
      if (!sqlite3_get_autocommit(m_db)) (void)run_pragma(m_db, "ROLLBACK");
      return Error{answer.error()};
    }
    answers.push_back(std::move(*answer));
  }
  m_in_batch = false;
  if (auto committed = run_pragma(m_db, "COMMIT"); !committed) {
    if (!sqlite3_get_autocommit(m_db)) (void)run_pragma(m_db, "ROLLBACK");
    return Error{committed.error()};
  }
  return answers;
}

Result<nlohmann::json> SqlConnection::select(std::string_view sql, const nlohmann::json& values) {
  auto prepared = prepare_single(m_db, sql);
  if (!prepared) return Error{prepared.error()};
  StatementPtr statement = std::move(*prepared);
  auto rows = nlohmann::json::array();
  if (!statement) return rows;
  if (auto bound = bind_values(statement.get(), values); !bound) return Error{bound.error()};

  const int columns = sqlite3_column_count(statement.get());
  std::vector<std::string> names;
  std::vector<ColumnDecoding> decodings;
  for (int i = 0; i < columns; ++i) {
    names.push_back(valid_utf8(sqlite3_column_name(statement.get(), i)));
    decodings.push_back(column_decoding(sqlite3_column_decltype(statement.get(), i)));
  }
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    auto row = nlohmann::json::object();
    for (int i = 0; i < columns; ++i)
      row[names[i]] = column_value(statement.get(), i, decodings[i]);
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return sqlite_error(m_db);
  return rows;
}

}  // namespace tavro::shell::plugins
