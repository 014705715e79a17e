#pragma once

// One SQLite connection with the settings every connection of the pool has:
// write-ahead log and foreign-key enforcement.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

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

 private:
  explicit SqlConnection(sqlite3* db) : m_db(db) {}
  sqlite3* m_db;
};

}  // namespace tavro::shell::plugins
