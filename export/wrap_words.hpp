#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::exporting {

// Greedy line breaking by code points: words (runs without White_Space) joined
// by single spaces while a line holds at most `max_chars`; a longer word stands
// alone, unbroken.
std::vector<std::string> wrap_words(std::string_view text, std::size_t max_chars);

}  // namespace tavro::exporting
