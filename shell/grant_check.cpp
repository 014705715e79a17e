/*
 * Splits a plugin command's name and tests a call against a capability's windows and commands.
 */
#include "shell/grant_check.hpp"

#include <algorithm>

namespace tavro::shell {

std::optional<PluginCommand> parse_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  // Both parts must be non-empty: `plugin:event|listen` splits, `plugin:|listen` and
  // `plugin:event|` do not. Only the first bar divides, so `plugin:a|b|c` gives the command `b|c`.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

bool is_granted(const Capability& capability, std::string_view label, bool local,
                std::string_view key) {
  if (capability.local && !local) return false;
  bool window_ok = std::find(capability.windows.begin(), capability.windows.end(), label) !=
                   capability.windows.end();
  return window_ok && capability.commands.contains(key);
}

}  // namespace tavro::shell
