#pragma once

#include <sys/types.h>

#include <string>

#include "common/result.hpp"

namespace tavro::shell::plugins {

// The file the running program was started from, as the AppImage runtime names
// it in $APPIMAGE, with symbolic links resolved so that the image itself is
// replaced and a link to it keeps working.
struct AppImageTarget {
  std::string path;
  mode_t mode = 0;
};

Result<AppImageTarget> running_app_image();

}  // namespace tavro::shell::plugins
