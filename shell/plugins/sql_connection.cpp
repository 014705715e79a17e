#include "shell/plugins/sql_connection.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
  const auto numbered = TRY(number_parameters(text));
  const std::string_view sql = numbered;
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

Result<std::unique_ptr<SqlConnection>> SqlConnection::open(const std::filesystem::path& file,
                                                           Role role) {
  configure_sqlite_once();
  sqlite3* db = nullptr;
  // A connection serves one thread at a time (its writer or reader thread, handed
  // over under the database's lock), so SQLite's own lock on every call is waste:
  // a read of 20,000 rows takes it some 800,000 times.
  const int rc = sqlite3_open_v2(
      file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
  const std::string prefix = "cannot open database " + file.string() + ": ";
  if (rc != SQLITE_OK) return make_error(prefix + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"})
    if (auto status = run_pragma(db, pragma); !status) return make_error(prefix + status.error());
  if (role == Role::Reader)
    if (auto status = run_pragma(db, "PRAGMA query_only = ON"); !status)
      return make_error(prefix + status.error());
  // After the settings above, which the page may then read but not change.
  sqlite3_set_authorizer(db, &SqlConnection::authorize, connection.get());
  return connection;
}

SqlConnection::~SqlConnection() {
  // The last connection of a file to close checkpoints the log into it.
  if (m_db) sqlite3_close_v2(m_db);
}

namespace {

// Runs a prepared statement (none for a text without one) to its end with
// `values` bound; answers [rowsAffected, lastInsertId].
Result<nlohmann::json> run_to_end(sqlite3* db, sqlite3_stmt* statement,
                                  const nlohmann::json& values) {
  int64_t changed = 0;
  if (statement) {
    TRY(bind_values(statement, values));
    const int64_t before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqlite_error(db);
    // sqlite3_changes keeps the count of the last data change, so a statement
    // that changed nothing (DDL among them) must not report it again.
    if (sqlite3_total_changes64(db) != before) changed = sqlite3_changes64(db);
  }
  return nlohmann::json::array({changed, static_cast<int64_t>(sqlite3_last_insert_rowid(db))});
}

}  // namespace

Result<nlohmann::json> SqlConnection::execute(std::string_view sql, const nlohmann::json& values) {
  StatementPtr statement = TRY(prepare_single(m_db, sql));
  return run_to_end(m_db, statement.get(), values);
}

namespace {

// The interface reads a table's columns (table_info) and checks the file
// (integrity_check); the diagnostics read back the connection's settings.
// Nothing else, and nothing that sets. The table-valued forms
// (pragma_table_info) run the same PRAGMA, so they pass here too.
bool pragma_allowed(std::string_view name, const char* argument) {
  if (name == "table_info" || name == "integrity_check") return true;
  const bool setting = name == "journal_mode" || name == "foreign_keys" || name == "query_only";
  return setting && argument == nullptr;
}

}  // namespace

int SqlConnection::authorize(void* self, int action, const char* a, const char* b, const char*,
                             const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return static_cast<SqlConnection*>(self)->m_own_transaction ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
      return a && pragma_allowed(a, b) ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

// The plugin's own BEGIN, COMMIT and ROLLBACK of a batch.
Status SqlConnection::control_transaction(const char* sql) {
  m_own_transaction = true;
  Status status = run_pragma(m_db, sql);
  m_own_transaction = false;
  return status;
}

Result<nlohmann::json> SqlConnection::batch(const std::vector<SqlStatement>& statements) {
  auto answers = nlohmann::json::array();
  if (statements.empty()) return answers;
  // Immediate: the write lock is taken up front, so a reader's snapshot can
  // never make the transaction fail half-way for being stale.
  TRY(control_transaction("BEGIN IMMEDIATE"));
  // A save sends one text many times over (each full chunk of atoms): each
  // distinct text is prepared once for the batch.
  std::map<std::string_view, StatementPtr> prepared;
  for (const auto& statement : statements) {
    auto it = prepared.find(statement.query);
    Result<nlohmann::json> answer = Error{};
    if (it == prepared.end()) {
      auto fresh = prepare_single(m_db, statement.query);
      if (fresh)
        it = prepared.emplace(statement.query, std::move(*fresh)).first;
      else
        answer = Error{fresh.error()};
    } else if (it->second) {
      sqlite3_reset(it->second.get());
      sqlite3_clear_bindings(it->second.get());
    }
    if (it != prepared.end()) answer = run_to_end(m_db, it->second.get(), statement.values);
    if (!answer) {
      // Some errors (a full disk, a lost lock) have rolled back already.
      if (!sqlite3_get_autocommit(m_db)) (void)control_transaction("ROLLBACK");
      return Error{answer.error()};
    }
    answers.push_back(std::move(*answer));
  }
  if (auto committed = control_transaction("COMMIT"); !committed) {
    if (!sqlite3_get_autocommit(m_db)) (void)control_transaction("ROLLBACK");
    return Error{committed.error()};
  }
  return answers;
}

Result<std::string> SqlConnection::select(std::string_view sql, const nlohmann::json& values) {
  StatementPtr statement = TRY(prepare_single(m_db, sql));
  if (!statement) return std::string("[]");
  // Reads may run on the writer too (when no reader could be opened).
  if (!sqlite3_stmt_readonly(statement.get()))
    return make_error("select runs only statements that read; send writes with execute");
  TRY(bind_values(statement.get(), values));

  // Each row's members as a JSON object keyed the way nlohmann::json keys one:
  // names in byte order, and a name given twice holding its later column.
  const int columns = sqlite3_column_count(statement.get());
  std::map<std::string, int> last_of;
  for (int i = 0; i < columns; ++i)
    last_of[valid_utf8(sqlite3_column_name(statement.get(), i))] = i;
  std::vector<std::pair<std::string, int>> members;  // "\"name\":" and its column
  for (const auto& [name, column] : last_of) {
    std::string key;
    append_json_string(key, name);
    key += ':';
    members.emplace_back(std::move(key), column);
  }
  std::vector<ColumnDecoding> decodings;
  for (int i = 0; i < columns; ++i)
    decodings.push_back(column_decoding(sqlite3_column_decltype(statement.get(), i)));

  std::string out = "[";
  int rc;
  bool first = true;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    out += first ? "{" : ",{";
    first = false;
    for (size_t m = 0; m < members.size(); ++m) {
      if (m > 0) out += ',';
      out += members[m].first;
      const int column = members[m].second;
      append_column_json(out, statement.get(), column, decodings[column]);
    }
    out += '}';
  }
  if (rc != SQLITE_DONE) return sqlite_error(m_db);
  out += ']';
  return out;
}

}  // namespace tavro::shell::plugins
