#include "extension_server/constant_time.hpp"

#include <sodium.h>

namespace tavro::extension_server {

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // libsodium's compare is built so that no compiler turns it into an early exit.
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tavro::extension_server
