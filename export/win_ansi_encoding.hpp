#pragma once

#include <optional>

namespace tavro::exporting {

std::optional<unsigned char> win_ansi_byte_beyond_latin1(char32_t code_point);

// The byte of `code_point` in PDF's WinAnsiEncoding, or none when the
// encoding does not hold it (control characters included).
inline std::optional<unsigned char> win_ansi_byte(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<unsigned char>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<unsigned char>(code_point);
  // Most other text (Greek, Cyrillic, CJK, emoji) falls between or past the table's ranges.
  if (code_point < 0x0152 || code_point > 0x2122 || (code_point > 0x02DC && code_point < 0x2013)) {
    return std::nullopt;
  }
  return win_ansi_byte_beyond_latin1(code_point);
}

}  // namespace tavro::exporting
