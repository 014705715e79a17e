#pragma once

// The listening socket on 127.0.0.1 and its accept loop.

#include <cstdint>

#include <boost/asio/io_context.hpp>

#include "common/result.hpp"
#include "extension_server/extension_server_state.hpp"
#include "extension_server/server_limits.hpp"

namespace tavro::extension_server {

// A non-blocking, close-on-exec IPv4 socket bound to 127.0.0.1:`port` with
// SO_REUSEADDR (never SO_REUSEPORT, so a second instance cannot share the
// port), listening with a backlog of 128. The error is the system's text.
Result<int> bind_loopback_listener(std::uint16_t port);

// Accepts connections on `fd` for as long as the io_context runs, each served
// on its own under `limits`; writes the server-error line and stops accepting
// if accepting fails for good.
void accept_connections(boost::asio::io_context& context, int fd, ExtensionServerState state,
                        const ServerLimits& limits);

}  // namespace tavro::extension_server
