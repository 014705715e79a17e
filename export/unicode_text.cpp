/*
 * Decodes UTF-8 sequences and builds trimming and counting on the result. A malformed byte is
 * consumed alone, so a loop that adds the returned length always moves on, and callers agree on
 * where characters begin. Trimming decodes forward from the front, then steps back from the end by
 * finding the lead byte and decoding again.
 */
#include "export/unicode_text.hpp"

namespace tavro::exporting {

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// Expects a lead byte of 0x80 or more; an ASCII byte would be reported as malformed. Each
// continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
DecodedCodePoint decode_utf8_sequence(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);

  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {kInvalidCodePoint, 1};
  }
  // A sequence cut off by the end gives up only its first byte; the rest are looked at again one
  // by one.
  if (text.size() - pos < length) return {kInvalidCodePoint, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return {kInvalidCodePoint, 1};
    value = (value << 6) | (byte & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kInvalidCodePoint, 1};
  }
  return {value, length};
}

bool is_non_ascii_white_space(char32_t c) {
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Where the code point that ends at `end` begins, and whether it is white
// space. Every byte that is not a continuation byte is a boundary of the
// forward decoding, so looking back past continuation bytes is enough.
bool ends_in_white_space(std::string_view text, std::size_t end, std::size_t& start) {
  // Needs end > 0, which the trimming loop ensures.
  const auto last = static_cast<unsigned char>(text[end - 1]);
  start = end - 1;
  if (last < 0x80) return is_white_space(last);
  std::size_t lead = end - 1;
  while (lead > 0 && end - lead < 4 && is_continuation(static_cast<unsigned char>(text[lead]))) {
    --lead;
  }
  const auto [code_point, length] = decode_utf8(text, lead);
  // In "A" followed by a stray 0x80, the search lands on "A", whose length 1 falls short of the
  // end.
  if (lead + length != end) return false;  // the last byte is malformed on its own
  start = lead;
  return is_white_space(code_point);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [code_point, length] = decode_utf8(text, begin);
    if (!is_white_space(code_point)) break;
    begin += length;
  }
  // Text that is all white space has begin at its end already, so the backward loop does not run
  // and the view is empty.
  std::size_t end = text.size();
  std::size_t start = end;
  while (end > begin && ends_in_white_space(text, end, start)) end = start;
  return text.substr(begin, end - begin);
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8(text, pos).length;
  return count;
}

}  // namespace tavro::exporting
