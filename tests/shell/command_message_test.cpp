// The page's command messages as the bridge reads them.

#include "shell/command_message.hpp"

#include <gtest/gtest.h>

namespace tavro::tests {
namespace {

using shell::parse_command_message;

TEST(CommandMessage, ReadsTheCommandItsArgumentsOrItsBytesFlag) {
  auto plain = parse_command_message(R"({"cmd":"plugin:sql|load","args":{"db":"sqlite:t.db"}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->cmd, "plugin:sql|load");
  EXPECT_EQ(plain->args, nlohmann::json({{"db", "sqlite:t.db"}}));
  EXPECT_FALSE(plain->bytes);

  auto bare = parse_command_message(R"({"cmd":"get_version"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, nlohmann::json::object());

  auto bytes = parse_command_message(R"({"cmd":"export_pdf","bytes":true})");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->bytes);

  for (const char* bad : {"", "[]", "{\"cmd\":3}", "{\"args\":{}}", "{\"cmd\":\"x\""})
    EXPECT_FALSE(parse_command_message(bad)) << bad;
}

// JSON.stringify escapes half of a pair on its own, as a cut title or a page's
// text can hold; the message must still arrive, with U+FFFD in its place.
TEST(CommandMessage, AnyLoneSurrogateIsReadAsAReplacementCharacter) {
  struct Case {
    const char* escaped;
    const char* read;
  };
  const Case cases[] = {
      {R"(Title \ud83d)", "Title \xEF\xBF\xBD"},
      {R"(\ude00 after)", "\xEF\xBF\xBD after"},
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ud83d\ude00 whole)", "\xF0\x9F\x98\x80 whole"},
      {R"(\\ud83d stays text)", "\\ud83d stays text"},
      {R"(\uDBFF\u0041)",
       "\xEF\xBF\xBD"
       "A"},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string(R"({"cmd":"plugin:sql|execute","args":{"values":[")") + c.escaped + "\"]}}";
    auto message = parse_command_message(text);
    ASSERT_TRUE(message) << c.escaped;
    EXPECT_EQ(message->args["values"][0].get<std::string>(), c.read) << c.escaped;
  }
  auto in_name = parse_command_message(R"({"cmd":"x\udfff"})");
  ASSERT_TRUE(in_name);
  EXPECT_EQ(in_name->cmd, "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavro::tests
