#pragma once

// The configuration the shell runs with: its windows, the commands the page may
// call, the embedded files. ui/context/ fills it in once per run on the context
// thread; nothing in it changes afterwards.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/asset_table.hpp"

namespace tavro::shell {

struct WindowConfig {
  std::string label;
  std::string url;  // page within the asset table
  std::string title;
  int width = 0;
  int height = 0;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

// Which plugin commands the page may call: for windows whose label is listed,
// on local pages only.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = true;
  std::set<std::string, std::less<>> commands;  // "plugin:NAME|CMD"
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  nlohmann::json plugin_config;
  PackageInfo package;
  WindowIcon default_window_icon;
  Capability capability;
  std::vector<std::string> opener_scope;
  EmbeddedAssetTable assets;
};

}  // namespace tavro::shell
