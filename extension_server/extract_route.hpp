#pragma once

// POST /extract: the browser extension delivers a page, which is handed to the
// interface as the extract event after the window `main` is brought forward.

#include <string_view>
#include <variant>

#include "extension_server/extension_server_state.hpp"
#include "extension_server/extract_payload.hpp"
#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

inline constexpr std::string_view kExtractEvent = "tavro://extract";

// Content type, body and JSON, in that order; the first failure is the answer.
// Moves the body out of `request`.
std::variant<ExtractPayload, Response> read_extract_payload(Request& request);

// True when the first Authorization header is "Bearer " and exactly `token`.
bool has_bearer_token(const HeaderList& headers, std::string_view token);

Response handle_extract(const ExtensionServerState& state, Request& request);

}  // namespace tavro::extension_server
