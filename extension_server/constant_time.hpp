#pragma once

#include <string_view>

namespace tavro::extension_server {

// Byte-for-byte equality whose time depends only on the lengths, so a caller
// cannot learn how much of a secret matched.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace tavro::extension_server
