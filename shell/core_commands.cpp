// Commands of the shell's own modules. They run on the main loop, since they
// read the window; those that the program has no use for answer that they are
// not implemented.

#include <array>

#include "shell/app_internal.hpp"
#include "shell/command_args.hpp"

namespace tavro::shell {

namespace {

constexpr std::string_view kShellVersion = "1.0.0";

using nlohmann::json;

CommandResult window_command(Window& window, const std::string& command) {
  GtkWindow* w = GTK_WINDOW(window.gtk_window);
  if (command == "title") return json(gtk_window_get_title(w));
  if (command == "inner_size" || command == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return json{{"width", width}, {"height", height}};
  }
  if (command == "is_visible") return json(bool(gtk_widget_get_visible(window.gtk_window)));
  if (command == "is_focused") return json(bool(gtk_window_is_active(w)));
  if (command == "is_resizable") return json(bool(gtk_window_get_resizable(w)));
  if (command == "is_decorated") return json(bool(gtk_window_get_decorated(w)));
  if (command == "is_closable") return json(bool(gtk_window_get_deletable(w)));
  if (command == "scale_factor") return json(gtk_widget_get_scale_factor(window.gtk_window));
  return make_error("window." + command + " is not implemented");
}

CommandResult app_command(App& app, const std::string& command) {
  const auto& ctx = app.context();
  if (command == "name") return json(ctx.product_name);
  if (command == "version") return json(ctx.version);
  if (command == "identifier") return json(ctx.identifier);
  if (command == "shell_version") return json(kShellVersion);
  return make_error("app." + command + " is not implemented");
}

CommandResult event_command(App& app, const std::string& command, const CommandRequest& request) {
  auto event = TRY(read_string_arg(request, command, "event"));
  if (command == "listen") {
    auto id = TRY(read_integer_arg(request, command, "handler"));
    app.events().listen(event, id);
    return json(id);
  }
  if (command == "unlisten") {
    auto id = TRY(read_integer_arg(request, command, "eventId"));
    app.events().unlisten(event, id);
    return json();
  }
  if (command == "emit" || command == "emit_to") {
    app.emit_all(event, request.args.value("payload", json(nullptr)));
    return json();
  }
  return make_error("event." + command + " is not implemented");
}

CommandResult run_core_command(App& app, Window& window, const std::string& plugin,
                               const std::string& command, const CommandRequest& request) {
  if (plugin == "window") return window_command(window, command);
  if (plugin == "app") return app_command(app, command);
  if (plugin == "event") return event_command(app, command, request);
  return make_error(plugin + "." + command + " is not implemented");
}

}  // namespace

// The bridge asks this before it looks for a registered plugin, so a plugin named `menu` would not
// be reached. The list is wider than what handle_core_command serves: `tray` is listed and so gets
// "not implemented" rather than "not found".
bool is_core_module(std::string_view plugin) {
  static constexpr std::array<std::string_view, 9> kModules = {
      "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};
  for (auto m : kModules)
    if (m == plugin) return true;
  return false;
}

void handle_core_command(App& app, Window& window, const std::string& plugin,
                         const std::string& command, CommandRequest& request) {
  request.respond.answer(run_core_command(app, window, plugin, command, request));
}

}  // namespace tavro::shell
