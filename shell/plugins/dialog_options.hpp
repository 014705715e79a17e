#pragma once

// The options of the open and save dialogs, as the page sends them:
// {title?, defaultPath?, filters?: [{name, extensions: ["json", ...]}],
//  directory?, multiple?}; `directory` and `multiple` apply to open only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "shell/command_request.hpp"

namespace tavro::shell::plugins {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool directory = false;
  bool multiple = false;
};

Result<DialogOptions> parse_dialog_options(const CommandRequest& request, std::string_view command);

// The picked paths as the page gets them: the one path, an array of paths for
// a dialog with `multiple`, or null when nothing was picked.
nlohmann::json dialog_answer(const std::vector<std::string>& paths, bool multiple);

}  // namespace tavro::shell::plugins
