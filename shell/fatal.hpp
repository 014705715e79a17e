#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavro::shell {

// Ends the process at once with the message on standard error.
[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tavro::shell
