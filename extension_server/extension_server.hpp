#pragma once

#include "extension_server/extension_server_state.hpp"

namespace tavro::extension_server {

// Serves the loopback API for the rest of the process. Spawned on the runtime.
void run_extension_server(ExtensionServerState state);

}  // namespace tavro::extension_server
