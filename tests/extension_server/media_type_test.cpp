/*
 * Runs is_json_media_type() over a table of header values and checks the verdict on each:
 * application/json and application types ending in +json pass, upper case included, with
 * well-formed parameters or a bare trailing semicolon.
 */
#include "extension_server/media_type.hpp"

#include <gtest/gtest.h>

namespace tavro::extension_server {
namespace {

TEST(MediaType, AcceptsJsonAndJsonSuffixesWithParameters) {
  // The rejected rows include near misses: a parameter without a value or a name, an unclosed
  // quote, a space before the slash, a non-ASCII byte.
  const std::pair<const char*, bool> table[] = {
      {"application/json", true},
      {"application/ld+json", true},
      {"application/vnd.api+json; charset=utf-8", true},
      {"APPLICATION/JSON", true},
      {"application/json;charset=\"utf-8\"", true},
      {"application/json ; a=b ;c=\"q\\\"uoted\"", true},
      {" application/json\t", true},
      {"application/json;", true},
      {"text/plain", false},
      {"text/json", false},
      {"application/jsonx", false},
      {"application/json+xml", false},
      {"application/", false},
      {"json", false},
      {"", false},
      {"application/json; charset", false},
      {"application/json; =utf-8", false},
      {"application/json; charset=\"open", false},
      {"application/json x", false},
      {"application /json", false},
      {"application/json; charset=\xc3\xa9", false},
      {"application/json\x01", false},
  };
  for (const auto& [value, accepted] : table) {
    SCOPED_TRACE(value);
    EXPECT_EQ(is_json_media_type(value), accepted);
  }
}

}  // namespace
}  // namespace tavro::extension_server
