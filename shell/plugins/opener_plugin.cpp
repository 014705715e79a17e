#include "shell/plugins/opener_plugin.hpp"

#include <gio/gio.h>

#include "shell/command_args.hpp"

namespace tavro::shell::plugins {

bool opener_allows(const std::string& url) {
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  // Decided before the host test, because mailto: and tel: addresses carry no host.
  if (g_ascii_strcasecmp(scheme, "mailto") == 0 || g_ascii_strcasecmp(scheme, "tel") == 0)
    return true;
  // "http://*" asks for the authority part, so "http:foo" is not in scope.
  const bool web =
      g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
  // Null when the address has no authority part, as in "http:foo"; an empty host is refused too.
  const char* host = g_uri_get_host(uri);
  return web && host && *host;
}

Status launch_default_for_uri(const std::string& url) {
  // GLib requires the error to start as null and fills it on failure; g_autoptr frees it on both
  // returns.
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return Ok{};
  return make_error(std::string("cannot open URL: ") + (error ? error->message : "unknown error"));
}

void OpenerPlugin::handle(std::string_view command, CommandRequest request) {
  request.respond.answer(run(command, request));
}

CommandResult OpenerPlugin::run(std::string_view command, const CommandRequest& request) const {
  if (command == "open_url") return open_url(command, request);
  if (command == "reveal_item_in_dir") return reveal(command, request);
  return make_error("plugin opener: unknown command " + std::string(command));
}

CommandResult OpenerPlugin::open_url(std::string_view command,
                                     const CommandRequest& request) const {
  auto url = TRY(read_string_arg(request, command, "url"));
  if (!opener_allows(url))
    return make_error("URL not allowed by the opener's scope: " + url +
                      " (only mailto:, tel:, http:// and https:// addresses)");
  TRY(m_launch(url));
  return nlohmann::json();
}

// Like the file system, the file manager is shown only what the user picked.
CommandResult OpenerPlugin::reveal(std::string_view command, const CommandRequest& request) const {
  auto path = TRY(read_string_arg(request, command, "path"));
  TRY(m_scope->check(path, "only files picked in a file dialog during this run can be revealed"));
  TRY(m_reveal(path));
  return nlohmann::json();
}

}  // namespace tavro::shell::plugins
