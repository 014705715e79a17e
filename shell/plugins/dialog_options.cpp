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
  auto title = optional_string_arg(args, "title");
  if (!title) return Error{title.error()};
  options.title = *title;
  auto default_path = optional_string_arg(args, "defaultPath");
  if (!default_path) return Error{default_path.error()};
  options.default_path = *default_path;
  auto filters = array_arg(args, "filters");
  if (!filters) return Error{filters.error()};
  for (const auto& value : *filters) {
    auto filter = parse_filter(value);
    if (!filter) return Error{filter.error()};
    options.filters.push_back(std::move(*filter));
  }
  auto directory = bool_arg(args, "directory");
  if (!directory) return Error{directory.error()};
  options.directory = *directory;
  auto multiple = bool_arg(args, "multiple");
  if (!multiple) return Error{multiple.error()};
  options.multiple = *multiple;
  return options;
}

nlohmann::json dialog_answer(const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return nullptr;
  if (multiple) return paths;
  return paths.front();
}

}  // namespace tavro::shell::plugins
