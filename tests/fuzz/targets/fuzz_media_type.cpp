// Any bytes as a Content-Type value.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extension_server/media_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  bool json = tavro::extension_server::is_json_media_type(value);
  // Only visible ASCII, spaces and tabs may pass.
  if (json)
    for (unsigned char c : value)
      if (c != '\t' && (c < 0x20 || c > 0x7e)) std::abort();
  return 0;
}
