#pragma once

#include "shell/app_services.hpp"

namespace tavro::host {

// The shell's set-up hook: runs once on the loop's first turn, after the window
// `main` exists. Never fails.
void on_app_setup(const shell::AppHandle& app);

}  // namespace tavro::host
