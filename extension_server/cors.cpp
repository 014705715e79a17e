#include "extension_server/cors.hpp"

#include <algorithm>
#include <string>

namespace tavro::extension_server {

namespace {

constexpr std::string_view kAllowOrigin = "access-control-allow-origin";

}  // namespace

bool is_extension_origin(std::string_view origin) {
  return origin.starts_with("chrome-extension://") || origin.starts_with("moz-extension://");
}

HeaderList cors_headers(const Request& request) {
  HeaderList headers;
  if (auto origin = find_header(request.headers, "origin"); origin && is_extension_origin(*origin))
    headers.emplace_back(std::string(kAllowOrigin), std::string(*origin));
  headers.emplace_back("vary", std::string(kCorsVary));
  return headers;
}

Response preflight_response(const Request& request) {
  Response response = empty_response(200);
  response.headers = cors_headers(request);
  response.headers.emplace_back("access-control-allow-methods", std::string(kCorsAllowMethods));
  response.headers.emplace_back("access-control-allow-headers", std::string(kCorsAllowHeaders));
  return response;
}

void add_cors_headers(const Request& request, Response& response) {
  for (auto& [name, value] : cors_headers(request)) {
    auto& headers = response.headers;
    if (name == kAllowOrigin) {
      std::erase_if(headers, [](const auto& h) { return h.first == kAllowOrigin; });
      headers.emplace_back(std::move(name), std::move(value));
      continue;
    }
    auto vary = std::find_if(headers.begin(), headers.end(),
                             [](const auto& h) { return h.first == "vary"; });
    // Existing values are kept: "accept-encoding" becomes "accept-encoding, origin, ...", while an
    // empty value is replaced so that no leading comma appears.
    if (vary == headers.end())
      headers.emplace_back(std::move(name), std::move(value));
    else if (vary->second.empty())
      vary->second = std::move(value);
    else
      vary->second += ", " + value;
  }
}

}  // namespace tavro::extension_server
