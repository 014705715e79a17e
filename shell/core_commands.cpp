// Commands of the shell's own modules. They run on the main loop, since they
// read the window; those that the program has no use for answer that they are
// not implemented.

#include <array>

#include "shell/app_internal.hpp"
#include "shell/command_args.hpp"

namespace tavro::shell {

namespace {

constexpr std::string_view kShellVersion = "1.0.0";

void window_command(Window& window, const std::string& command, CommandRequest& request) {
  GtkWindow* w = GTK_WINDOW(window.gtk_window);
  if (command == "title") return request.respond.resolve(gtk_window_get_title(w));
  if (command == "inner_size" || command == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return request.respond.resolve({{"width", width}, {"height", height}});
  }
  if (command == "is_visible")
    return request.respond.resolve(bool(gtk_widget_get_visible(window.gtk_window)));
  if (command == "is_focused") return request.respond.resolve(bool(gtk_window_is_active(w)));
  if (command == "is_resizable") return request.respond.resolve(bool(gtk_window_get_resizable(w)));
  if (command == "is_decorated") return request.respond.resolve(bool(gtk_window_get_decorated(w)));
  if (command == "is_closable") return request.respond.resolve(bool(gtk_window_get_deletable(w)));
  if (command == "scale_factor")
    return request.respond.resolve(gtk_widget_get_scale_factor(window.gtk_window));
  request.respond.reject("window." + command + " is not implemented");
}

void app_command(App& app, const std::string& command, CommandRequest& request) {
  const auto& ctx = app.context();
  if (command == "name") return request.respond.resolve(ctx.product_name);
  if (command == "version") return request.respond.resolve(ctx.version);
  if (command == "identifier") return request.respond.resolve(ctx.identifier);
  if (command == "shell_version") return request.respond.resolve(kShellVersion);
  request.respond.reject("app." + command + " is not implemented");
}

void event_command(App& app, const std::string& command, CommandRequest& request) {
  auto event = read_string_arg(request, command, "event");
  if (!event) return request.respond.reject(event.error());
  if (command == "listen") {
    auto id = read_integer_arg(request, command, "handler");
    if (!id) return request.respond.reject(id.error());
    app.events().listen(*event, *id);
    return request.respond.resolve(*id);
  }
  if (command == "unlisten") {
    auto id = read_integer_arg(request, command, "eventId");
    if (!id) return request.respond.reject(id.error());
    app.events().unlisten(*event, *id);
    return request.respond.resolve(nullptr);
  }
  if (command == "emit" || command == "emit_to") {
    app.emit_all(*event, request.args.value("payload", nlohmann::json(nullptr)));
    return request.respond.resolve(nullptr);
  }
  request.respond.reject("event." + command + " is not implemented");
}

}  // namespace

bool is_core_module(std::string_view plugin) {
  static constexpr std::array<std::string_view, 9> kModules = {
      "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};
  for (auto m : kModules)
    if (m == plugin) return true;
  return false;
}

void handle_core_command(App& app, Window& window, const std::string& plugin,
                         const std::string& command, CommandRequest& request) {
  if (plugin == "window") return window_command(window, command, request);
  if (plugin == "app") return app_command(app, command, request);
  if (plugin == "event") return event_command(app, command, request);
  request.respond.reject(plugin + "." + command + " is not implemented");
}

}  // namespace tavro::shell
