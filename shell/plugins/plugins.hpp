#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/plugins/file_scope.hpp"

namespace tavro::shell::plugins {

// The shell's five plugins in the order they are registered and initialised:
// sql, opener, dialog, fs, updater. The dialogs add what the user picks to
// `picked`; the file system reads and writes only that.
std::vector<PluginPtr> make_plugins(std::shared_ptr<FileScope> picked);
std::vector<PluginPtr> make_plugins();

}  // namespace tavro::shell::plugins
