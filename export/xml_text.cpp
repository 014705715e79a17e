#include "export/xml_text.hpp"

#include "export/unicode_text.hpp"

namespace tavro::exporting {

namespace {

bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

void append_xml_text(std::string& out, std::string_view utf8_text) {
  for (std::size_t pos = 0; pos < utf8_text.size();) {
    const char c = utf8_text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        default:
          if (is_xml_char(static_cast<char32_t>(c))) out += c;
      }
      continue;
    }
    const auto [code_point, length] = decode_utf8(utf8_text, pos);
    if (code_point == kInvalidCodePoint) {
      out += "\xEF\xBF\xBD";
    } else if (is_xml_char(code_point)) {
      out.append(utf8_text, pos, length);
    }
    pos += length;
  }
}

}  // namespace tavro::exporting
