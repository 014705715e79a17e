#include "shell/app_paths.hpp"

#include <glib.h>

namespace tavro::shell {

// GLib reads XDG_*_HOME and falls back to the home directory's dot folders.
std::filesystem::path app_config_dir(std::string_view identifier) {
  return std::filesystem::path(g_get_user_config_dir()) / identifier;
}

std::filesystem::path app_cache_dir(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

}  // namespace tavro::shell
