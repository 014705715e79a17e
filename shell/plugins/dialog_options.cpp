/*
 * Turns the arguments of a dialog command into DialogOptions and the chosen paths into the JSON
 * answer. Parsing stops at the first argument that cannot be read, so options come back complete
 * or not at all.
 */
#include "shell/plugins/dialog_options.hpp"

#include "shell/command_args.hpp"

namespace tavro::shell::plugins {

namespace {

Result<FileFilter> parse_filter(const nlohmann::json& value, std::string_view command) {
  // Built up front because every refusal below gives the same reason.
  const Error invalid =
      invalid_args(command, "filters",
                   "expected an array of {name, extensions} with a text name and a list of texts");
  if (!value.is_object()) return invalid;
  auto name = value.find("name");
  auto extensions = value.find("extensions");
  if (name == value.end() || !name->is_string()) return invalid;
  FileFilter filter{name->get<std::string>(), {}};
  // A filter without extensions is kept, with an empty list; a filter without a name is refused.
  if (extensions == value.end() || extensions->is_null()) return filter;
  if (!extensions->is_array()) return invalid;
  for (const auto& extension : *extensions) {
    if (!extension.is_string()) return invalid;
    filter.extensions.push_back(extension.get<std::string>());
  }
  return filter;
}

}  // namespace

Result<DialogOptions> parse_dialog_options(const CommandRequest& request,
                                           std::string_view command) {
  DialogOptions options;
  options.title = TRY(read_optional_string_arg(request, command, "title"));
  options.default_path = TRY(read_optional_string_arg(request, command, "defaultPath"));
  const auto filters = TRY(read_array_arg(request, command, "filters"));
  for (const auto& value : filters) options.filters.push_back(TRY(parse_filter(value, command)));
  options.directory = TRY(read_bool_arg(request, command, "directory"));
  options.multiple = TRY(read_bool_arg(request, command, "multiple"));
  return options;
}

nlohmann::json dialog_answer(const std::vector<std::string>& paths, bool multiple) {
  // An empty list gives null whatever `multiple` says. One path /a gives ["/a"] with `multiple`
  // and "/a" without.
  if (paths.empty()) return nullptr;
  if (multiple) return paths;
  return paths.front();
}

}  // namespace tavro::shell::plugins
