/*
 * Binds the port, then passes the descriptor and state to the accepting code; a failed bind is
 * reported and nothing is served.
 */
#include "extension_server/extension_server.hpp"

#include <string>

#include "extension_server/diagnostics.hpp"
#include "extension_server/listener.hpp"
#include "shell/runtime.hpp"

namespace tavro::extension_server {

void run_extension_server(ExtensionServerState state, std::uint16_t port,
                          const ServerLimits& limits) {
  auto fd = bind_loopback_listener(port);
  if (!fd) {
    write_diagnostic_line(std::string(kBindFailedPrefix) + std::to_string(port) + ": ", fd.error());
    return;
  }
  // Fetched before the call below, whose arguments move `state` away.
  auto& context = state.app->runtime().context();
  accept_connections(context, *fd, std::move(state), limits);
}

}  // namespace tavro::extension_server
