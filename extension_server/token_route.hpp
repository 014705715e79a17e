#pragma once

#include "extension_server/extension_server_state.hpp"
#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

// GET /token: the extension token, only for a browser-extension origin.
Response handle_token(const Request& request, const ExtensionServerState& state);

}  // namespace tavro::extension_server
