#pragma once

// The native GTK file chooser (a portal's chooser where the desktop has one).
// Main loop only.

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "shell/plugins/dialog_options.hpp"

namespace tavro::shell::plugins {

enum class ChooserKind { Open, Save };

// Shows the chooser without blocking the loop; `done` runs on the main loop
// with the picked paths (none when the user cancelled).
using ChooserDone = std::function<void(Result<std::vector<std::string>> picked)>;
void show_file_chooser(ChooserKind kind, const DialogOptions& options, ChooserDone done);

}  // namespace tavro::shell::plugins
