/*
 * Reads typed members out of a plugin command's arguments. Each reader gets the member through one
 * lookup that folds missing, null and non-object arguments into a null pointer, then decides
 * whether that means an error or a default. The errors name the member but not the command.
 */
#include "shell/plugins/command_args.hpp"

namespace tavro::shell::plugins {

namespace {

const nlohmann::json* member(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return nullptr;
  // Points into `args`, so it must not outlive it.
  return &*it;
}

Error invalid(std::string_view name, std::string_view expected) {
  return make_error("invalid args `" + std::string(name) + "`: expected " + std::string(expected));
}

}  // namespace

Result<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  const auto* value = member(args, name);
  // Null is refused here with the same text as a missing member or a wrong type: "invalid args
  // `path`: expected a string".
  if (!value || !value->is_string()) return invalid(name, "a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                       std::string_view name) {
  const auto* value = member(args, name);
  if (!value) return std::optional<std::string>{};
  if (!value->is_string()) return invalid(name, "a string or null");
  return std::optional<std::string>{value->get<std::string>()};
}

Result<nlohmann::json> array_arg(const nlohmann::json& args, std::string_view name) {
  const auto* value = member(args, name);
  if (!value) return nlohmann::json::array();
  if (!value->is_array()) return invalid(name, "an array");
  return *value;
}

Result<bool> bool_arg(const nlohmann::json& args, std::string_view name) {
  const auto* value = member(args, name);
  if (!value) return false;
  if (!value->is_boolean()) return invalid(name, "a boolean");
  return value->get<bool>();
}

}  // namespace tavro::shell::plugins
