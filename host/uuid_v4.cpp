/*
 * Draws 16 random bytes, stamps the version and variant bits over them and writes them as
 * hexadecimal text. The source is a plain function pointer, so another one can stand in for the
 * kernel's.
 */
#include "host/uuid_v4.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavro::host {

int system_random(void* buffer, std::size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t got = getrandom(out, length, 0);
    if (got < 0) {
      // A signal may interrupt the call before it yields bytes; that is a retry, not a failure.
      // Short reads just move the pointer on.
      if (errno == EINTR) continue;
      return errno;
    }
    out += got;
    length -= static_cast<std::size_t>(got);
  }
  return 0;
}

std::string uuid_v4_text(UuidBytes bytes) {
  // Only the marker bits change: 0xff becomes 0x4f here and 0xbf in byte 8, whose first digit is
  // thus 8, 9, a or b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

std::string new_uuid_v4(RandomSource source) {
  UuidBytes bytes{};
  if (int error = source(bytes.data(), bytes.size()); error != 0) {
    std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n", std::strerror(error));
    std::fflush(stderr);
    std::_Exit(101);
  }
  return uuid_v4_text(bytes);
}

}  // namespace tavro::host
