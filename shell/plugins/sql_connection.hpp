#pragma once

// One SQLite connection with the settings every connection of the pool has:
// write-ahead log and foreign-key enforcement.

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
  // Opens (creating the file when missing) and configures the connection.
  static Result<std::unique_ptr<SqlConnection>> open(const std::filesystem::path& file);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs one statement to its end; answers [rowsAffected, lastInsertId].
  Result<nlohmann::json> execute(std::string_view sql, const nlohmann::json& values);
  // Runs one statement; answers its rows as objects keyed by column name.
  Result<nlohmann::json> select(std::string_view sql, const nlohmann::json& values);
  // Runs every statement in one transaction: all of them or, at the first
  // error, none (the error is that statement's). Answers one
  // [rowsAffected, lastInsertId] per statement.
  Result<nlohmann::json> batch(const std::vector<SqlStatement>& statements);

 private:
  explicit SqlConnection(sqlite3* db) : m_db(db) {}
  static int authorize(void* self, int action, const char* a, const char* b, const char* c,
                       const char* d);
  sqlite3* m_db;
  // While a batch runs, its statements may not end the transaction it is in.
  bool m_in_batch = false;
};

}  // namespace tavro::shell::plugins
