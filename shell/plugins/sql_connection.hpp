#pragma once

// One SQLite connection with the settings every connection of the pool has:
// write-ahead log, foreign-key enforcement, and no way to attach another file
// (every database stays inside the configuration directory).
//
// Statements come from the page, so the authorizer also keeps them from
// undoing those settings: the only PRAGMAs are the reads the interface and
// the diagnostics use, and transactions are the plugin's own (a page's BEGIN
// would hold the writer, or pin a reader to an old snapshot, for good).

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "shell/plugins/sql_batch.hpp"

namespace tavro::shell::plugins {

class SqlConnection {
 public:
  enum class Role { Writer, Reader };

  // Opens (creating the file when missing) and configures the connection; a
  // reader refuses every write.
  static Result<std::unique_ptr<SqlConnection>> open(const std::filesystem::path& file,
                                                     Role role = Role::Writer);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs one statement to its end; answers [rowsAffected, lastInsertId].
  Result<nlohmann::json> execute(std::string_view sql, const nlohmann::json& values);
  // Runs one statement that only reads; answers the JSON text of its rows as
  // objects keyed by column name (of a name given twice, the later column),
  // written as the rows are read.
  Result<std::string> select(std::string_view sql, const nlohmann::json& values);
  // Runs every statement in one transaction: all of them or, at the first
  // error, none (the error is that statement's). Answers one
  // [rowsAffected, lastInsertId] per statement.
  Result<nlohmann::json> batch(const std::vector<SqlStatement>& statements);

 private:
  explicit SqlConnection(sqlite3* db) : m_db(db) {}
  Status control_transaction(const char* sql);
  static int authorize(void* self, int action, const char* a, const char* b, const char* c,
                       const char* d);
  sqlite3* m_db;
  // Set while the plugin itself begins or ends a batch's transaction.
  bool m_own_transaction = false;
};

}  // namespace tavro::shell::plugins
