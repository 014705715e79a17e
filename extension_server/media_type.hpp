#pragma once

#include <string_view>

namespace tavro::extension_server {

// True for a Content-Type value that parses as a media type "application/json"
// or "application/<anything>+json", parameters allowed, names case-insensitive.
// The value must hold only visible ASCII, spaces and tabs.
bool is_json_media_type(std::string_view content_type);

}  // namespace tavro::extension_server
