/*
 * Turns a "sqlite:" name into a path under the application's configuration directory, taking that
 * directory from the environment or, for the home part, the password database. Failures come back
 * as error results.
 */
#include "shell/plugins/sql_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tavro::shell::plugins {

namespace {

constexpr std::string_view kScheme = "sqlite:";

}  // namespace

// Testing the first character for '/' rejects empty and relative values at once. With
// XDG_CONFIG_HOME "conf" and HOME "/home/u" the answer is /home/u/.config/com.tavro.app.
Result<std::filesystem::path> app_config_dir(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/')
    return std::filesystem::path(xdg_config_home) / kAppIdentifier;
  if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / kAppIdentifier;
  return make_error(
      "cannot find the configuration directory: neither XDG_CONFIG_HOME nor HOME is set");
}

Result<std::filesystem::path> app_config_dir() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    // If no entry is found, home keeps its unusable value and the overload below decides,
    // succeeding only with an absolute XDG_CONFIG_HOME.
    if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
  }
  return app_config_dir(std::getenv("XDG_CONFIG_HOME"), home);
}

Result<std::filesystem::path> database_file(std::string_view db_name,
                                            const std::filesystem::path& config_dir) {
  if (!db_name.starts_with(kScheme))
    return make_error("invalid database name \"" + std::string(db_name) +
                      "\": it must begin with \"sqlite:\"");
  // An absolute name must be refused because operator/ would drop config_dir and return the name
  // alone.
  const std::filesystem::path name(db_name.substr(kScheme.size()));
  // The page names a file inside the configuration directory, never a path
  // elsewhere on the disk.
  bool escapes = name.empty() || name.is_absolute();
  // Whole components are compared: "a..b.db" passes, while "x/../b.db" is refused even though it
  // would stay inside.
  for (const auto& part : name)
    if (part == "..") escapes = true;
  if (escapes)
    return make_error("invalid database name \"" + std::string(db_name) +
                      "\": it must name a file inside the configuration directory");
  return config_dir / name;
}

}  // namespace tavro::shell::plugins
