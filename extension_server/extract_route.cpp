/*
 * Turns a POSTed page into an event for the interface. The request passes through content type,
 * body state, JSON and then the bearer token, and the first check to fail gives the answer. What
 * passes is queued for the main loop, and 200 is returned at once.
 */
#include "extension_server/extract_route.hpp"

#include <memory>
#include <utility>

#include "extension_server/constant_time.hpp"
#include "extension_server/media_type.hpp"
#include "extension_server/payload_json_reader.hpp"

namespace tavro::extension_server {

namespace {

constexpr std::string_view kUnsupportedMediaType =
    "Expected request with `Content-Type: application/json`";
constexpr std::string_view kBufferFailed = "Failed to buffer the request body: ";
constexpr std::string_view kSyntaxError = "Failed to parse the request body as JSON: ";
constexpr std::string_view kShapeError =
    "Failed to deserialize the JSON body into the target type: ";
constexpr std::string_view kBearer = "Bearer ";

// Tab and 0x20 to 0x7E pass; a two-byte UTF-8 letter such as 0xC3 0xA9 does not. Empty text
// passes.
bool visible_ascii_or_tab(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace

std::variant<ExtractPayload, Response> read_extract_payload(Request& request) {
  auto content_type = find_header(request.headers, "content-type");
  if (!content_type || !is_json_media_type(*content_type))
    return text_response(415, std::string(kUnsupportedMediaType));

  switch (request.body_state) {
    case BodyState::Complete:
      break;
    case BodyState::TooLarge:
      return text_response(413, std::string(kBufferFailed) + "length limit exceeded");
    case BodyState::Failed:
      return text_response(400, std::string(kBufferFailed) + request.body_error);
  }

  auto parsed = parse_extract_payload(std::move(request.body));
  if (auto* error = std::get_if<PayloadError>(&parsed)) {
    // Text that is not JSON gets 400; any other parse error gets 422.
    bool syntax = error->kind == PayloadErrorKind::Syntax;
    return text_response(syntax ? 400 : 422,
                         std::string(syntax ? kSyntaxError : kShapeError) + error->message);
  }
  return std::get<ExtractPayload>(std::move(parsed));
}

bool has_bearer_token(const HeaderList& headers, std::string_view token) {
  auto value = find_header(headers, "authorization");
  // The scheme is matched with its case and one space, so "bearer abc" is refused before the token
  // is compared.
  if (!value || !visible_ascii_or_tab(*value) || !value->starts_with(kBearer)) return false;
  return equal_in_constant_time(value->substr(kBearer.size()), token);
}

Response handle_extract(const ExtensionServerState& state, Request& request) {
  auto read = read_extract_payload(request);
  if (auto* rejection = std::get_if<Response>(&read)) return std::move(*rejection);

  // Checked after the body, so a malformed request gets its 4xx answer even without a token.
  if (!has_bearer_token(request.headers, state.token)) return empty_response(401);

  // Window and event calls belong to the main loop; the answer does not wait
  // for them to run.
  auto event = std::make_shared<nlohmann::ordered_json>(
      to_event_json(std::get<ExtractPayload>(std::move(read))));
  auto app = state.app;
  // The closure may run after this function has returned, so it holds its own copies of the handle
  // and the shared pointer; copying the closure does not copy the page.
  app->post_to_main([app, event] {
    app->show_window("main");
    app->emit_all(kExtractEvent, *event);
  });
  return empty_response(200);
}

}  // namespace tavro::extension_server
