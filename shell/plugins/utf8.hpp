#pragma once

#include <string>
#include <string_view>

namespace tavro::shell::plugins {

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD,
// so that it can travel in a JSON answer (the JSON writer refuses such bytes).
std::string valid_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace tavro::shell::plugins
