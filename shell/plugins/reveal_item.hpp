#pragma once

// Showing a file in the desktop's file manager.

#include <string>

#include "common/result.hpp"

namespace tavro::shell::plugins {

// Asks the file manager that owns org.freedesktop.FileManager1 on the session
// bus to show the item selected in its folder; where none answers, opens the
// folder with the system's handler. `path` must be absolute.
Status reveal_item_in_dir(const std::string& path);

}  // namespace tavro::shell::plugins
