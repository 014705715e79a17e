/*
 * Turns the arguments of a batch into a list of statements, or into an error naming the first
 * element that does not fit. Nothing is run here, so a malformed later entry is found before an
 * earlier one could change the database. An empty array is valid and gives an empty list.
 */
#include "shell/plugins/sql_batch.hpp"

namespace tavro::shell::plugins {

namespace {

Error invalid(const std::string& name, std::string_view expected) {
  return make_error("invalid args `" + name + "`: expected " + std::string(expected));
}

}  // namespace

Result<std::vector<SqlStatement>> batch_statements(const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("statements") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_array())
    return invalid("statements", "an array");
  std::vector<SqlStatement> statements;
  statements.reserve(it->size());
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& item = (*it)[i];
    // The index goes into the message: a second entry without a query gives "invalid args
    // `statements[1].query`: expected a string".
    const std::string name = "statements[" + std::to_string(i) + "]";
    if (!item.is_object()) return invalid(name, "an object");
    const auto query = item.find("query");
    if (query == item.end() || !query->is_string()) return invalid(name + ".query", "a string");
    const auto values = item.find("values");
    // Missing and null values mean the same and become an empty array below, so
    // SqlStatement::values is an array in either case.
    const bool no_values = values == item.end() || values->is_null();
    if (!no_values && !values->is_array()) return invalid(name + ".values", "an array");
    statements.push_back(
        SqlStatement{query->get<std::string>(), no_values ? nlohmann::json::array() : *values});
  }
  return statements;
}

}  // namespace tavro::shell::plugins
