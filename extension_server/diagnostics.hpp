#pragma once

#include <string_view>

namespace tavro::extension_server {

inline constexpr std::string_view kBindFailedPrefix = "[tavro] failed to bind port ";
inline constexpr std::string_view kServerErrorPrefix = "[tavro] http server error: ";

// Writes one whole line to standard error in a single write, so lines from
// different threads never interleave.
void write_diagnostic_line(std::string_view prefix, std::string_view text);

}  // namespace tavro::extension_server
