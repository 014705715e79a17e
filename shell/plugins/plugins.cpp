/*
 * Creates the shell's plugins and ties three of them to one file scope. The dialog plugin writes
 * to that scope and the opener and file-system plugins read it, so all must receive the same
 * object.
 */
#include "shell/plugins/plugins.hpp"

#include <memory>

#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/file_scope.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/plugins/opener_plugin.hpp"
#include "shell/plugins/sql_plugin.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"

namespace tavro::shell::plugins {

std::vector<PluginPtr> make_plugins() {
  // For callers that need no access to the scope themselves; the plugins' shared pointers keep it
  // alive.
  return make_plugins(std::make_shared<FileScope>());
}

std::vector<PluginPtr> make_plugins(std::shared_ptr<FileScope> scope) {
  // What the dialogs pick, the file system may read and write.
  std::vector<PluginPtr> list;
  list.push_back(std::make_unique<SqlPlugin>());
  list.push_back(std::make_unique<OpenerPlugin>(scope));
  list.push_back(std::make_unique<DialogPlugin>(scope));
  list.push_back(std::make_unique<FsPlugin>(scope));
  list.push_back(make_updater_plugin());
  return list;
}

}  // namespace tavro::shell::plugins
