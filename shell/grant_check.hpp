#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.hpp"

namespace tavro::shell {

struct PluginCommand {
  std::string plugin;
  std::string command;
};

// "plugin:NAME|CMD" split into its parts; nullopt for the application's own commands
// and for malformed names.
std::optional<PluginCommand> parse_plugin_command(std::string_view name);

// Whether the page in window `label` may call `key` ("plugin:NAME|CMD"); `local` is
// whether the page comes from the embedded asset table.
bool is_granted(const Capability& capability, std::string_view label, bool local,
                std::string_view key);

}  // namespace tavro::shell
