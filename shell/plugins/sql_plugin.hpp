#pragma once

// The plugin "sql": SQLite databases in the application's configuration
// directory, reached by the names the page loads them with.
//
//   load    {db: "sqlite:NAME"}                          -> "sqlite:NAME"
//   execute {db, query, values: [...]}                   -> [rowsAffected, lastInsertId]
//   select  {db, query, values: [...]}                   -> [{column: value, ...}, ...]
//   batch   {db, statements: [{query, values}, ...]}     -> [[rowsAffected, lastInsertId], ...]
//   close   {db?}  (every database when db is absent)   -> true
//
// `batch` runs its statements in one transaction, all or none, failing with
// the first error. `execute` and `batch` run on the database's writer
// connection in arrival order;
// `select` runs on a reader once the writes that arrived before it are done.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.hpp"
#include "shell/plugin.hpp"
#include "shell/plugins/sql_database.hpp"

namespace tavro::shell::plugins {

class SqlPlugin final : public Plugin {
 public:
  // Resolves the configuration directory when a database is loaded; tests
  // and benchmarks hand in their own.
  using ConfigDir = std::function<Result<std::filesystem::path>()>;

  SqlPlugin();
  explicit SqlPlugin(ConfigDir config_dir) : m_config_dir(std::move(config_dir)) {}
  ~SqlPlugin() override;

  std::string_view name() const override { return "sql"; }
  void handle(std::string_view command, CommandRequest request) override;
  void on_exit() override;

  // The pool behind a loaded name, or null.
  std::shared_ptr<SqlDatabase> database(const std::string& name);

 private:
  CommandResult load(const CommandRequest& request);
  // Queues a statement or a batch on its connection, which answers it.
  Status submit(std::string_view command, CommandRequest& request);
  CommandResult close(const CommandRequest& request);
  void close_all();

  ConfigDir m_config_dir;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<SqlDatabase>> m_databases;
};

}  // namespace tavro::shell::plugins
