#pragma once

#include <filesystem>
#include <string_view>

namespace tavro::shell {

// $XDG_CONFIG_HOME/IDENTIFIER, else ~/.config/IDENTIFIER.
std::filesystem::path app_config_dir(std::string_view identifier);
// $XDG_CACHE_HOME/IDENTIFIER, else ~/.cache/IDENTIFIER.
std::filesystem::path app_cache_dir(std::string_view identifier);

}  // namespace tavro::shell
