#include "shell/plugins/plugins.hpp"

#include "shell/plugins/not_implemented_plugin.hpp"

namespace tavro::shell::plugins {

std::vector<PluginPtr> make_plugins() {
  std::vector<PluginPtr> list;
  for (const char* name : {"sql", "opener", "dialog", "fs", "updater"})
    list.push_back(std::make_unique<NotImplementedPlugin>(name));
  return list;
}

}  // namespace tavro::shell::plugins
