#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::exporting {

// Greedy line breaking by code points: words (runs without White_Space) joined
// by single spaces while a line holds at most `max_chars`; a longer word stands
// alone, unbroken.
std::vector<std::string> wrap_words(std::string_view text, std::size_t max_chars);

// The same lines, each handed over as it is complete (the view lasts for the
// call), so a long document needs no list of them.
void for_each_wrapped_line(std::string_view text, std::size_t max_chars,
                           const std::function<void(std::string_view)>& emit);

}  // namespace tavro::exporting
