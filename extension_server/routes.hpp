#pragma once

#include "extension_server/extension_server_state.hpp"
#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

// One request through the cross-origin rule and the routes. The caller leaves
// out the body of an answer to HEAD. May move the body out of `request`.
Response serve_request(Request& request, const ExtensionServerState& state);

// The answer to a request with a transfer coding other than chunked: 501,
// empty, with the cross-origin headers.
Response not_implemented_response(const Request& request);

// The answer to a request whose body the server has no room for right now:
// 503 with Retry-After, empty, with the cross-origin headers.
Response busy_response(const Request& request);

}  // namespace tavro::extension_server
