/*
 * Dispatches page commands to database pools kept in a map by their full name. Loading opens a
 * pool; execute, select and batch check their arguments on the calling thread, then queue a job
 * that answers the request from a pool thread. The mutex guards only the map, and a shared_ptr
 * taken from it keeps a pool alive while a command uses it. Closing takes pools out of the map
 * first and shuts them down after the lock is released.
 */
#include "shell/plugins/sql_plugin.hpp"

#include "shell/plugins/command_args.hpp"
#include "shell/plugins/sql_batch.hpp"
#include "shell/plugins/sql_paths.hpp"

namespace tavro::shell::plugins {

namespace {

std::string not_loaded(const std::string& name) {
  return "database " + name + " is not loaded";
}

}  // namespace

SqlPlugin::SqlPlugin() : SqlPlugin([] { return app_config_dir(); }) {}

SqlPlugin::~SqlPlugin() {
  close_all();
}

void SqlPlugin::handle(std::string_view command, CommandRequest request) {
  if (command == "load") return load(request);
  if (command == "execute" || command == "select") return run(command, request);
  if (command == "batch") return batch(request);
  if (command == "close") return close(request);
  request.respond.reject("plugin sql: unknown command " + std::string(command));
}

// The destructor calls close_all again, which then finds an empty map and does nothing unless a
// database was loaded in between.
void SqlPlugin::on_exit() {
  close_all();
}

std::shared_ptr<SqlDatabase> SqlPlugin::database(const std::string& name) {
  std::lock_guard lock(m_mutex);
  auto it = m_databases.find(name);
  return it == m_databases.end() ? nullptr : it->second;
}

void SqlPlugin::load(CommandRequest& request) {
  auto name = string_arg(request.args, "db");
  if (!name) return request.respond.reject(name.error());
  // Held across the whole open, so two loads of one name cannot create two pools; lookups by other
  // commands wait meanwhile.
  std::lock_guard lock(m_mutex);
  // Loading a name twice is a success and keeps the existing pool.
  if (m_databases.contains(*name)) return request.respond.resolve(*name);
  auto dir = m_config_dir();
  if (!dir) return request.respond.reject(dir.error());
  auto file = database_file(*name, *dir);
  if (!file) return request.respond.reject(file.error());
  auto database = SqlDatabase::open(*file);
  if (!database) return request.respond.reject(database.error());
  m_databases.emplace(*name, std::move(*database));
  request.respond.resolve(*name);
}

void SqlPlugin::run(std::string_view command, CommandRequest& request) {
  auto name = string_arg(request.args, "db");
  if (!name) return request.respond.reject(name.error());
  auto query = string_arg(request.args, "query");
  if (!query) return request.respond.reject(query.error());
  auto values = array_arg(request.args, "values");
  if (!values) return request.respond.reject(values.error());

  auto database = this->database(*name);
  if (!database) return request.respond.reject(not_loaded(*name));
  const bool is_select = command == "select";
  // The job owns the query and values because it runs after this call may have returned. The
  // responder is copied, not moved, so that request.respond can still reject below.
  auto job = [is_select, query = std::move(*query), values = std::move(*values),
              respond = request.respond](SqlConnection& connection) {
    auto answer = is_select ? connection.select(query, values) : connection.execute(query, values);
    if (answer)
      respond.resolve(*answer);
    else
      respond.reject(answer.error());
  };
  const bool queued =
      is_select ? database->submit_read(std::move(job)) : database->submit_write(std::move(job));
  // The pool may have begun closing after the lookup. A refused job never runs, so the rejection
  // has to be sent here.
  if (!queued) request.respond.reject(not_loaded(*name));
}

void SqlPlugin::batch(CommandRequest& request) {
  auto name = string_arg(request.args, "db");
  if (!name) return request.respond.reject(name.error());
  auto statements = batch_statements(request.args);
  if (!statements) return request.respond.reject(statements.error());

  auto database = this->database(*name);
  if (!database) return request.respond.reject(not_loaded(*name));
  // The whole list travels as one job on the writer queue, so no other queued write can run
  // between its statements.
  auto job = [statements = std::move(*statements),
              respond = request.respond](SqlConnection& connection) {
    auto answer = connection.batch(statements);
    if (answer)
      respond.resolve(*answer);
    else
      respond.reject(answer.error());
  };
  if (!database->submit_write(std::move(job))) request.respond.reject(not_loaded(*name));
}

void SqlPlugin::close(CommandRequest& request) {
  auto name = optional_string_arg(request.args, "db");
  if (!name) return request.respond.reject(name.error());
  // Holds the pools taken out of the map. From then on new commands for these names are rejected
  // as not loaded.
  std::map<std::string, std::shared_ptr<SqlDatabase>> closing;
  {
    std::lock_guard lock(m_mutex);
    // An absent name takes every pool, and succeeds even when none is loaded; a given name must be
    // in the map.
    if (!*name) {
      closing.swap(m_databases);
    } else if (auto it = m_databases.find(**name); it != m_databases.end()) {
      closing.insert(m_databases.extract(it));
    } else {
      return request.respond.reject(not_loaded(**name));
    }
  }
  // Closing joins the pool's threads, which may still have jobs to run, so it happens outside the
  // lock to let commands for other databases go on. The page gets its answer only after that.
  for (auto& [key, database] : closing) database->close();
  request.respond.resolve(true);
}

void SqlPlugin::close_all() {
  std::map<std::string, std::shared_ptr<SqlDatabase>> closing;
  {
    std::lock_guard lock(m_mutex);
    closing.swap(m_databases);
  }
  for (auto& [key, database] : closing) database->close();
}

}  // namespace tavro::shell::plugins
