#pragma once

// Where a database named "sqlite:NAME" lives: NAME inside the application's
// configuration directory, com.tavro.app under the XDG configuration home.

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace tavro::shell::plugins {

inline constexpr std::string_view kAppIdentifier = "com.tavro.app";

// $XDG_CONFIG_HOME/com.tavro.app, or ~/.config/com.tavro.app when the variable
// is unset, empty or not absolute (as the XDG base-directory rules ask).
// Either argument may be null.
Result<std::filesystem::path> app_config_dir(const char* xdg_config_home, const char* home);
// The same, read from the process environment (HOME falling back to the
// password database).
Result<std::filesystem::path> app_config_dir();

// The file of a database name such as "sqlite:tavro.db" inside `config_dir`.
// Only relative names that stay inside the directory are accepted.
Result<std::filesystem::path> database_file(std::string_view db_name,
                                            const std::filesystem::path& config_dir);

}  // namespace tavro::shell::plugins
