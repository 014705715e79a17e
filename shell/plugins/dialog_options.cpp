#include "shell/plugins/dialog_options.hpp"

#include "shell/plugins/command_args.hpp"

namespace tavro::shell::plugins {

namespace {

Result<FileFilter> parse_filter(const nlohmann::json& value) {
  const Error invalid = make_error(
      "invalid args `filters`: expected an array of {name, extensions} with a text name and "
      "a list of texts");
  if (!value.is_object()) return invalid;
  auto name = string_arg(value, "name");
  auto extensions = array_arg(value, "extensions");
  if (!name || !extensions) return invalid;
  FileFilter filter{*name, {}};
  for (const auto& extension : *extensions) {
    if (!extension.is_string()) return invalid;
    filter.extensions.push_back(extension.get<std::string>());
  }
  return filter;
}

}  // namespace

Result<DialogOptions> parse_dialog_options(const nlohmann::json& args) {
  DialogOptions options;
  options.title = TRY(optional_string_arg(args, "title"));
  options.default_path = TRY(optional_string_arg(args, "defaultPath"));
  const auto filters = TRY(array_arg(args, "filters"));
  for (const auto& value : filters) options.filters.push_back(TRY(parse_filter(value)));
  options.directory = TRY(bool_arg(args, "directory"));
  options.multiple = TRY(bool_arg(args, "multiple"));
  return options;
}

nlohmann::json dialog_answer(const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return nullptr;
  if (multiple) return paths;
  return paths.front();
}

}  // namespace tavro::shell::plugins
