/*
 * Joins prefix, text and newline in one buffer and writes it to standard error, continuing after a
 * partial write.
 */
#include "extension_server/diagnostics.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace tavro::extension_server {

void write_diagnostic_line(std::string_view prefix, std::string_view text) {
  std::string line;
  line.reserve(prefix.size() + text.size() + 1);
  line.append(prefix).append(text).push_back('\n');
  const char* at = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, at, left);
    // Interrupted before any byte went out, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace tavro::extension_server
