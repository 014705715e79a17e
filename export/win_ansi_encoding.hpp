#pragma once

#include <optional>

namespace tavro::exporting {

// The byte of `code_point` in PDF's WinAnsiEncoding, or none when the
// encoding does not hold it (control characters included).
std::optional<unsigned char> win_ansi_byte(char32_t code_point);

}  // namespace tavro::exporting
