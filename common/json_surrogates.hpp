#pragma once

// JSON text from a page may escape half of a UTF-16 pair on its own ("\ud83d"
// cut from its partner). A JSON reader refuses that; no text is a reason to
// refuse a whole message, so each lone half is read as U+FFFD instead.

#include <cstddef>
#include <optional>
#include <string>

namespace tavro {

namespace json_surrogates_detail {

inline std::optional<unsigned> hex4(const std::string& text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

inline bool is_high_surrogate(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool is_low_surrogate(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace json_surrogates_detail

// Rewrites every "\uXXXX" escape that is a lone surrogate to "\uFFFD". The text
// keeps its length, so parser positions still point into the original.
inline void replace_lone_surrogate_escapes(std::string& text) {
  using namespace json_surrogates_detail;
  std::size_t at = text.find('\\');
  while (at != std::string::npos && at + 1 < text.size()) {
    if (text[at + 1] != 'u') {
      at = text.find('\\', at + 2);
      continue;
    }
    auto unit = hex4(text, at + 2);
    if (unit && (is_high_surrogate(*unit) || is_low_surrogate(*unit))) {
      if (is_high_surrogate(*unit) && at + 12 <= text.size() && text[at + 6] == '\\' &&
          text[at + 7] == 'u') {
        auto next = hex4(text, at + 8);
        if (next && is_low_surrogate(*next)) {
          at = text.find('\\', at + 12);
          continue;
        }
      }
      text.replace(at + 2, 4, "FFFD");
    }
    at = text.find('\\', at + 2);
  }
}

}  // namespace tavro
