#pragma once

// Reads an ExtractPayload from JSON text: an object with the members `html`,
// `source_url` and `source_title` in any order (others ignored, none of the
// three twice), or an array of those three values in that order.

#include <string>
#include <variant>

#include "extension_server/extract_payload.hpp"

namespace tavro::extension_server {

enum class PayloadErrorKind {
  Syntax,  // not well-formed JSON, cut short, or trailing text
  Shape,   // well-formed, but not an ExtractPayload
};

struct PayloadError {
  PayloadErrorKind kind;
  std::string message;  // says where: "html: ... at line 1, column 9"
};

// Takes the text by value: lone UTF-16 surrogate escapes are rewritten to
// U+FFFD in place before parsing, since pages carry them and they are no
// reason to refuse a page.
std::variant<ExtractPayload, PayloadError> parse_extract_payload(std::string text);

}  // namespace tavro::extension_server
