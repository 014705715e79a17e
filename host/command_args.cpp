/*
 * Reads one string member of a command's JSON arguments, or explains why it cannot. The checks go
 * from the outside in (payload kind, presence of the key, type of the value), and the first to
 * fail decides the text. Each refusal goes through invalid_args, so the page sees one common
 * prefix.
 */
#include "host/command_args.hpp"

#include <nlohmann/json.hpp>

namespace tavro::host {

namespace {

// What was found instead of a string, as "integer `5`", "null", "map" and so on.
std::string unexpected_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::binary:
      return "byte array";
    // The only caller has already ruled out a string; this case keeps the switch complete.
    case nlohmann::json::value_t::string:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unit value";
}

// For `get_secret` without its `key` the text is: invalid args `key` for command `get_secret`:
// command get_secret missing required key key.
Error invalid_args(std::string_view command, std::string_view key, const std::string& reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return make_error(std::move(text));
}

}  // namespace

Result<std::string> read_string_arg(const shell::CommandRequest& request, std::string_view command,
                                    std::string_view key) {
  const std::string name(command);
  const std::string member(key);
  if (request.bytes_payload)
    return invalid_args(command, key,
                        "command " + name + " expected a value for key " + member +
                            " but the IPC call used a bytes payload");

  const nlohmann::json& args = request.args;
  // Arguments that are not an object, such as an array or null, count as a missing key.
  auto found = args.is_object() ? args.find(member) : args.end();
  if (!args.is_object() || found == args.end())
    return invalid_args(command, key, "command " + name + " missing required key " + member);
  // A key present with the value null is not missing: it fails here as "invalid type: null,
  // expected a string".
  if (!found->is_string())
    return invalid_args(command, key,
                        "invalid type: " + unexpected_value(*found) + ", expected a string");
  return found->get<std::string>();
}

}  // namespace tavro::host
