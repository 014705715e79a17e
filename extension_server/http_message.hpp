#pragma once

// The protocol-neutral request and answer that both connection kinds (HTTP/1.1
// and HTTP/2) hand to the routes, so routing and the handlers exist once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::extension_server {

// The largest body the server buffers.
inline constexpr std::size_t kBodyLimit = 2'097'152;

enum class BodyState {
  Complete,  // `body` holds the whole body
  TooLarge,  // the body went past kBodyLimit; `body` holds nothing useful
  Failed,    // the body could not be read to its end; see `body_error`
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // case-sensitive, as sent
  std::string path;    // without the query
  HeaderList headers;  // names in lower case, in arrival order
  std::string body;
  BodyState body_state = BodyState::Complete;
  std::string body_error;
};

struct Response {
  unsigned status = 200;
  HeaderList headers;  // names in lower case
  std::string body;
};

// The first value of the header `name` (lower case), if any.
inline std::optional<std::string_view> find_header(const HeaderList& headers,
                                                   std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

inline Response empty_response(unsigned status) {
  return Response{status, {}, {}};
}

inline Response text_response(unsigned status, std::string body) {
  return Response{status, {{"content-type", "text/plain; charset=utf-8"}}, std::move(body)};
}

}  // namespace tavro::extension_server
