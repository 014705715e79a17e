#include "extension_server/token_route.hpp"

#include "extension_server/cors.hpp"

namespace tavro::extension_server {

Response handle_token(const Request& request, const ExtensionServerState& state) {
  auto origin = find_header(request.headers, "origin");
  if (!origin || !is_extension_origin(*origin)) return empty_response(403);
  return text_response(200, state.token);
}

}  // namespace tavro::extension_server
