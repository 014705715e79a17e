#include "shell/plugins/sql_batch.hpp"

#include "shell/command_args.hpp"

namespace tavro::shell::plugins {

namespace {

Error invalid(const std::string& name, std::string_view expected) {
  return invalid_args("batch", name, "expected " + std::string(expected));
}

}  // namespace

Result<std::vector<SqlStatement>> batch_statements(nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("statements") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_array())
    return invalid("statements", "an array");
  std::vector<SqlStatement> statements;
  statements.reserve(it->size());
  for (size_t i = 0; i < it->size(); ++i) {
    auto& item = (*it)[i];
    const std::string name = "statements[" + std::to_string(i) + "]";
    if (!item.is_object()) return invalid(name, "an object");
    auto query = item.find("query");
    if (query == item.end() || !query->is_string()) return invalid(name + ".query", "a string");
    auto values = item.find("values");
    const bool no_values = values == item.end() || values->is_null();
    if (!no_values && !values->is_array()) return invalid(name + ".values", "an array");
    // Moved, not copied: a save's values run to megabytes.
    statements.push_back(SqlStatement{std::move(query->get_ref<std::string&>()),
                                      no_values ? nlohmann::json::array() : std::move(*values)});
  }
  return statements;
}

}  // namespace tavro::shell::plugins
