#include "export/win_ansi_encoding.hpp"

#include <array>
#include <utility>

namespace tavro::exporting {

namespace {

// Bytes 0x80 to 0x9F hold characters from outside Latin-1.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> kHighTable{{
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99},
}};

}  // namespace

std::optional<unsigned char> win_ansi_byte(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<unsigned char>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<unsigned char>(code_point);
  // Most other text (Greek, Cyrillic, CJK, emoji) falls between or past the table's ranges.
  if (code_point < 0x0152 || code_point > 0x2122 || (code_point > 0x02DC && code_point < 0x2013)) {
    return std::nullopt;
  }
  for (const auto& [from, to] : kHighTable) {
    if (from == code_point) return to;
  }
  return std::nullopt;
}

}  // namespace tavro::exporting
