/*
 * Produces the set of command names the context's capability carries. A static table groups bare
 * command names under a plugin name, and granted_commands() flattens it into full strings of the
 * form plugin:group|command. Entries are exact names without wildcards, so a command missing from
 * the table is missing from the set: the window group has title but not set_title, for instance.
 */
#include <string_view>
#include <utility>

#include "ui/context/app_context.hpp"

namespace tavro::context {

namespace {

using Group = std::pair<std::string_view, std::vector<std::string_view>>;

// The first nine groups are the shell's default sets for its core modules; the
// last five are the application's own choices.
const std::vector<Group>& grant_groups() {
  // Built once, on the first call, and then shared by reference. The string views point at
  // literals, which live as long as the program; a view of a temporary string added here would
  // dangle.
  static const std::vector<Group> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
      {"dialog", {"open", "save"}},
      {"fs", {"read_text_file", "write_text_file"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"sql", {"batch", "close", "execute", "load", "select"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  return groups;
}

}  // namespace

std::set<std::string, std::less<>> granted_commands() {
  // The transparent comparator std::less<> lets find() accept a string_view or a literal without
  // building a std::string first.
  std::set<std::string, std::less<>> commands;
  // Group "fs" with "read_text_file" gives "plugin:fs|read_text_file". The prefix keeps equal
  // names in different groups apart: "close" yields one entry for resources and another for sql. A
  // name repeated within one group would collapse into a single entry, and a group with no names
  // would add nothing.
  for (const auto& [plugin, names] : grant_groups())
    for (auto name : names)
      commands.insert("plugin:" + std::string(plugin) + "|" + std::string(name));
  return commands;
}

}  // namespace tavro::context
