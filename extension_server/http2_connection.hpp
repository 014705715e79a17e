#pragma once

#include <string_view>

#include "extension_server/connection.hpp"

namespace tavro::extension_server {

// HTTP/2 in clear text; `received` holds the bytes already read, starting with
// the client connection preface.
void serve_http2(Socket socket, std::string_view received, const ExtensionServerState& state,
                 Admission admission);

}  // namespace tavro::extension_server
