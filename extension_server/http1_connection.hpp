#pragma once

#include <boost/beast/core/flat_buffer.hpp>

#include "extension_server/connection.hpp"

namespace tavro::extension_server {

// HTTP/1.1 with keep-alive; `received` holds the bytes already read.
void serve_http1(Socket socket, boost::beast::flat_buffer received,
                 const ExtensionServerState& state, Admission admission);

}  // namespace tavro::extension_server
