#pragma once

#include <vector>

#include "shell/plugin.hpp"

namespace tavro::shell::plugins {

// The shell's five plugins in the order they are registered and initialised:
// sql, opener, dialog, fs, updater.
std::vector<PluginPtr> make_plugins();

}  // namespace tavro::shell::plugins
