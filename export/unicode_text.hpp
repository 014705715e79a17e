#pragma once

// Code-point helpers over UTF-8 that may be malformed: every function here
// accepts any bytes and never reads past the end.

#include <cstddef>
#include <string_view>

namespace tavro::exporting {

// Stands for a byte that does not start a well-formed sequence.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

struct DecodedCodePoint {
  char32_t code_point;  // kInvalidCodePoint for a malformed byte
  std::size_t length;   // bytes consumed, at least 1
};

DecodedCodePoint decode_utf8_sequence(std::string_view text, std::size_t pos);

// Decodes the code point that starts at `pos` (< text.size()). Overlong forms,
// surrogates and values past U+10FFFF count as one malformed byte.
inline DecodedCodePoint decode_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  // Two-byte sequences (Latin, Greek, Cyrillic, ...) are common enough to
  // decode here; C0 and C1 would be overlong.
  if (lead >= 0xC2 && lead <= 0xDF && text.size() - pos >= 2) {
    const auto next = static_cast<unsigned char>(text[pos + 1]);
    if ((next & 0xC0) == 0x80)
      return {static_cast<char32_t>((lead & 0x1F) << 6 | (next & 0x3F)), 2};
  }
  return decode_utf8_sequence(text, pos);
}

bool is_non_ascii_white_space(char32_t code_point);

// The Unicode White_Space property.
inline bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c >= 0x85 && is_non_ascii_white_space(c);
}

// Removes White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// Code points in `text`, a malformed byte counting as one.
std::size_t count_code_points(std::string_view text);

}  // namespace tavro::exporting
