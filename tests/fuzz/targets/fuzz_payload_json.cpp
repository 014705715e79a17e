// Any text as the body of POST /extract.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json_surrogates.hpp"
#include "extension_server/payload_json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string rewritten = text;
  tavro::replace_lone_surrogate_escapes(rewritten);
  if (rewritten.size() != text.size()) std::abort();  // positions must still point into the text
  auto result = tavro::extension_server::parse_extract_payload(std::move(text));
  if (auto* error = std::get_if<tavro::extension_server::PayloadError>(&result))
    if (error->message.empty()) std::abort();
  return 0;
}
