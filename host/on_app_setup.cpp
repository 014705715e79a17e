#include "host/on_app_setup.hpp"

#include <utility>

#include "extension_server/extension_server.hpp"
#include "host/extension_token.hpp"
#include "shell/runtime.hpp"

namespace tavro::host {

void on_app_setup(const shell::AppHandle& app) {
  shell::AppHandle handle = app;
  extension_server::ExtensionServerState state{handle, extension_token()};
  // The server runs for the rest of the process; nothing waits for it or stops it.
  handle->runtime().spawn([state = std::move(state)]() mutable {
    extension_server::run_extension_server(std::move(state));
  });
}

}  // namespace tavro::host
