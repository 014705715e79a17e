#include "extension_server/routes.hpp"

#include "extension_server/cors.hpp"
#include "extension_server/extract_route.hpp"
#include "extension_server/token_route.hpp"

namespace tavro::extension_server {

namespace {

// HTTP requires a 405 to name the methods the resource takes, so each route passes its own list.
Response method_not_allowed(std::string allowed) {
  Response response = empty_response(405);
  response.headers.emplace_back("allow", std::move(allowed));
  return response;
}

Response route(Request& request, const ExtensionServerState& state) {
  if (request.path == "/token") {
    if (request.method == "GET" || request.method == "HEAD") return handle_token(request, state);
    return method_not_allowed("GET,HEAD");
  }
  if (request.path == "/extract") {
    if (request.method == "POST") return handle_extract(state, request);
    return method_not_allowed("POST");
  }
  // Paths are compared whole, so "/token/" ends here too.
  return empty_response(404);
}

}  // namespace

Response serve_request(Request& request, const ExtensionServerState& state) {
  if (request.method == "OPTIONS") return preflight_response(request);
  Response response = route(request, state);
  add_cors_headers(request, response);
  return response;
}

Response not_implemented_response(const Request& request) {
  Response response = empty_response(501);
  add_cors_headers(request, response);
  return response;
}

Response busy_response(const Request& request) {
  Response response = empty_response(503);
  response.headers.emplace_back("retry-after", "1");
  add_cors_headers(request, response);
  return response;
}

}  // namespace tavro::extension_server
