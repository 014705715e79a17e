#pragma once

// The cross-origin rule: only browser-extension pages may read the answers.

#include <string_view>

#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

inline constexpr std::string_view kCorsVary =
    "origin, access-control-request-method, access-control-request-headers";
inline constexpr std::string_view kCorsAllowMethods = "GET,POST,OPTIONS";
inline constexpr std::string_view kCorsAllowHeaders = "*";

// True when the Origin value begins with "chrome-extension://" or
// "moz-extension://", compared byte for byte.
bool is_extension_origin(std::string_view origin);

// The headers the rule adds to every answer to `request`.
HeaderList cors_headers(const Request& request);

// The answer to any OPTIONS request, whatever its path.
Response preflight_response(const Request& request);

// Adds the rule's headers to a route's answer: Vary is appended to any Vary
// already there, Access-Control-Allow-Origin replaces any already there.
void add_cors_headers(const Request& request, Response& response);

}  // namespace tavro::extension_server
