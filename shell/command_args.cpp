#include "shell/command_args.hpp"

namespace tavro::shell {

namespace {

// What was found instead of the expected type, as "integer `5`", "null", "map" and so on.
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
    case nlohmann::json::value_t::string:
      // dump() already adds the double quotes and escapes, so this one gets no backticks.
      return "string " + value.dump();
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unit value";
}

// With Refused a missing member is an error but a null one is still returned, so that the reader
// reports it as "invalid type: null"; Allowed turns both into a null pointer.
enum class Absent { Refused, Allowed };

// The member `key`, null when it is absent (or null, where that is allowed).
Result<const nlohmann::json*> find_arg(const CommandRequest& request, std::string_view command,
                                       std::string_view key, Absent absent) {
  const std::string name(command);
  const std::string member(key);
  // Checked before presence, so even an optional argument fails when the page sent raw bytes.
  if (request.bytes_payload)
    return invalid_args(command, key,
                        "command " + name + " expected a value for key " + member +
                            " but the IPC call used a bytes payload");
  const nlohmann::json& args = request.args;
  // Arguments that are not an object count as having no members; `missing` is worked out first
  // because `found` may be dereferenced only when it points at one.
  auto found = args.is_object() ? args.find(member) : args.end();
  const bool missing = !args.is_object() || found == args.end();
  if (absent == Absent::Allowed && (missing || found->is_null()))
    return static_cast<const nlohmann::json*>(nullptr);
  if (missing)
    return invalid_args(command, key, "command " + name + " missing required key " + member);
  // Points into request.args, so it is valid only while the request lives and its arguments are
  // left unchanged.
  return &*found;
}

Error wrong_type(std::string_view command, std::string_view key, const nlohmann::json& found,
                 std::string_view expected) {
  return invalid_args(
      command, key,
      "invalid type: " + unexpected_value(found) + ", expected " + std::string(expected));
}

}  // namespace

Error invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return make_error(std::move(text));
}

Result<std::string> read_string_arg(const CommandRequest& request, std::string_view command,
                                    std::string_view key) {
  const nlohmann::json* found = TRY(find_arg(request, command, key, Absent::Refused));
  if (!found->is_string()) return wrong_type(command, key, *found, "a string");
  return found->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string_arg(const CommandRequest& request,
                                                            std::string_view command,
                                                            std::string_view key) {
  const nlohmann::json* found = TRY(find_arg(request, command, key, Absent::Allowed));
  // A null pointer here means absent or null, not a failure; failures have already left through
  // TRY.
  if (!found) return std::optional<std::string>{};
  if (!found->is_string()) return wrong_type(command, key, *found, "a string");
  return std::optional<std::string>{found->get<std::string>()};
}

Result<nlohmann::json> read_array_arg(const CommandRequest& request, std::string_view command,
                                      std::string_view key) {
  const nlohmann::json* found = TRY(find_arg(request, command, key, Absent::Allowed));
  if (!found) return nlohmann::json::array();
  if (!found->is_array()) return wrong_type(command, key, *found, "a sequence");
  // Copied out whole; the elements are not checked here, so callers have to test each one.
  return *found;
}

Result<std::int64_t> read_integer_arg(const CommandRequest& request, std::string_view command,
                                      std::string_view key) {
  const nlohmann::json* found = TRY(find_arg(request, command, key, Absent::Refused));
  if (!found->is_number_integer() ||
      (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX))
    return wrong_type(command, key, *found, "an integer");
  return found->get<std::int64_t>();
}

Result<bool> read_bool_arg(const CommandRequest& request, std::string_view command,
                           std::string_view key) {
  const nlohmann::json* found = TRY(find_arg(request, command, key, Absent::Allowed));
  if (!found) return false;
  if (!found->is_boolean()) return wrong_type(command, key, *found, "a boolean");
  return found->get<bool>();
}

}  // namespace tavro::shell
