/*
 * Finds the AppImage file behind the running program from the environment and reports its real
 * path and permissions, failing when it is unset, missing or not a regular file.
 */
#include "shell/plugins/updater/app_image.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tavro::shell::plugins {

Result<AppImageTarget> running_app_image() {
  const char* named = std::getenv("APPIMAGE");
  if (!named || !*named) return make_error("not running from an AppImage");
  char resolved[PATH_MAX];
  if (!::realpath(named, resolved))
    return make_error(std::string("cannot find the AppImage ") + named + ": " +
                      std::strerror(errno));
  struct stat st {};
  if (::stat(resolved, &st) != 0)
    return make_error(std::string("cannot find the AppImage ") + resolved + ": " +
                      std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return make_error(std::string("the AppImage ") + resolved + " is not a regular file");
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes
  // 0755.
  return AppImageTarget{resolved, static_cast<mode_t>(st.st_mode & 07777)};
}

}  // namespace tavro::shell::plugins
