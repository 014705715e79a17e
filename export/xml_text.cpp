#include "export/xml_text.hpp"

#include <array>

#include "export/unicode_text.hpp"

namespace tavro::exporting {

namespace {

bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// ASCII that goes over as it is: all but control characters and the specials.
constexpr std::array<bool, 128> kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '>';
  return plain;
}();

}  // namespace

void append_xml_text(std::string& out, std::string_view utf8_text) {
  std::size_t pos = 0;
  while (pos < utf8_text.size()) {
    // Characters that go over unchanged (all but the three specials, control
    // characters and what is malformed or forbidden) are copied in runs.
    std::size_t plain = pos;
    while (plain < utf8_text.size()) {
      const auto c = static_cast<unsigned char>(utf8_text[plain]);
      if (c >= 0x80) {
        const auto [code_point, length] = decode_utf8_sequence(utf8_text, plain);
        if (code_point == kInvalidCodePoint || !is_xml_char(code_point)) break;
        plain += length;
        continue;
      }
      if (!kPlainAscii[c]) break;
      ++plain;
    }
    out.append(utf8_text, pos, plain - pos);
    pos = plain;
    if (pos == utf8_text.size()) break;

    const char c = utf8_text[pos];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\r') {
      // A raw carriage return would reach the reader as a line feed (XML's
      // end-of-line handling); a character reference survives it.
      out += "&#13;";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      if (is_xml_char(static_cast<char32_t>(c))) out += c;
    } else {
      const auto [code_point, length] = decode_utf8(utf8_text, pos);
      if (code_point == kInvalidCodePoint) {
        out += "\xEF\xBF\xBD";
      } else if (is_xml_char(code_point)) {
        out.append(utf8_text, pos, length);
      }
      pos += length;
      continue;
    }
    ++pos;
  }
}

}  // namespace tavro::exporting
