#pragma once

#include "extension_server/extension_server_state.hpp"
#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

// One request through the cross-origin rule and the routes. The caller leaves
// out the body of an answer to HEAD. May move the body out of `request`.
Response serve_request(Request& request, const ExtensionServerState& state);

}  // namespace tavro::extension_server
