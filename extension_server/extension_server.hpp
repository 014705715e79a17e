#pragma once

#include <cstdint>

#include "extension_server/extension_server_state.hpp"
#include "extension_server/server_limits.hpp"

namespace tavro::extension_server {

inline constexpr std::uint16_t kExtensionServerPort = 11420;

// Serves the loopback API on 127.0.0.1 for the rest of the process, on the
// application's runtime. Binds before it returns and leaves the serving to the
// runtime's worker threads; a failure to bind is written to standard error.
// Only the tests pass another port or other limits.
void run_extension_server(ExtensionServerState state, std::uint16_t port = kExtensionServerPort,
                          const ServerLimits& limits = {});

}  // namespace tavro::extension_server
