#include "shell/plugins/sql_plugin.hpp"

#include "shell/command_args.hpp"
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
  // Statements are answered by the connection that runs them; a refusal before
  // they are queued is answered here.
  if (command == "execute" || command == "select" || command == "batch") {
    if (auto queued = submit(command, request); !queued) request.respond.reject(queued.error());
    return;
  }
  if (command == "load") return request.respond.answer(load(request));
  if (command == "close") return request.respond.answer(close(request));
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

CommandResult SqlPlugin::load(const CommandRequest& request) {
  auto name = TRY(read_string_arg(request, "load", "db"));
  std::lock_guard lock(m_mutex);
  if (m_databases.contains(name)) return nlohmann::json(name);
  auto dir = TRY(m_config_dir());
  auto file = TRY(database_file(name, dir));
  auto database = TRY(SqlDatabase::open(file));
  m_databases.emplace(name, std::move(database));
  return nlohmann::json(name);
}

Status SqlPlugin::submit(std::string_view command, CommandRequest& request) {
  auto name = TRY(read_string_arg(request, command, "db"));
  SqlDatabase::Job job;
  bool is_read = false;
  if (command == "batch") {
    auto statements = TRY(batch_statements(request.args));
    job = [statements = std::move(statements), respond = request.respond](SqlConnection& c) {
      respond.answer(c.batch(statements));
    };
  } else {
    auto query = TRY(read_string_arg(request, command, "query"));
    auto values = TRY(read_array_arg(request, command, "values"));
    is_read = command == "select";
    job = [is_read, query = std::move(query), values = std::move(values),
           respond = request.respond](SqlConnection& c) {
      if (is_read)
        respond.answer_text(c.select(query, values));
      else
        respond.answer(c.execute(query, values));
    };
  }
  auto database = this->database(name);
  if (!database) return make_error(not_loaded(name));
  const bool queued =
      is_read ? database->submit_read(std::move(job)) : database->submit_write(std::move(job));
  if (!queued) return make_error(not_loaded(name));
  return Ok{};
}

CommandResult SqlPlugin::close(const CommandRequest& request) {
  auto name = TRY(read_optional_string_arg(request, "close", "db"));
  std::map<std::string, std::shared_ptr<SqlDatabase>> closing;
  {
    std::lock_guard lock(m_mutex);
    if (!name) {
      closing.swap(m_databases);
    } else if (auto it = m_databases.find(*name); it != m_databases.end()) {
      closing.insert(m_databases.extract(it));
    } else {
      return make_error(not_loaded(*name));
    }
  }
  for (auto& [key, database] : closing) database->close();
  return nlohmann::json(true);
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
