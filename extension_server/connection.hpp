#pragma once

// One accepted connection: its first bytes tell HTTP/2 (the client connection
// preface, sent with prior knowledge) from HTTP/1.1.

#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "extension_server/connection_registry.hpp"
#include "extension_server/extension_server_state.hpp"

namespace tavro::extension_server {

using Socket =
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// Serves the connection until it ends, within the place and deadlines of
// `admission`; a failure ends only this connection.
void start_connection(Socket socket, const ExtensionServerState& state, Admission admission);

}  // namespace tavro::extension_server
