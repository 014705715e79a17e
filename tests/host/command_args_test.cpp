// Arguments the secret commands cannot read, and names they do not answer. None
// of these reach the secret store.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "tests/host/command_call.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;

// One call and the whole error text it must give, compared character by character, so a change of
// wording in the argument reader shows up here.
struct BadArgsCase {
  const char* what;
  const char* command;
  json args;
  // Set when the arguments came as raw bytes instead of JSON. The first and last cases both send
  // an empty object to get_secret and differ only in this flag, yet the reasons differ: a missing
  // key against a bytes payload.
  bool bytes_payload;
  const char* rejection;
};

// Each text names the argument and the command, then the cause. Numbers and booleans appear with
// their value, so key 5 gives "integer `5`", while null, arrays and objects are named by type
// alone.
TEST(CommandArgsTest, UnreadableArgumentsRejectWithTheirReason) {
  // A braced list of pairs that start with a string becomes a JSON object, so {{"key", 5}} is an
  // object with one member.
  const BadArgsCase cases[] = {
      {"empty object", "get_secret", json::object(), false,
       "invalid args `key` for command `get_secret`: command get_secret missing required key key"},
      {"key missing, value given",
       "set_secret",
       {{"value", "v"}},
       false,
       "invalid args `key` for command `set_secret`: command set_secret missing required key key"},
      {"value missing",
       "set_secret",
       {{"key", "k"}},
       false,
       "invalid args `value` for command `set_secret`: command set_secret missing required key "
       "value"},
      {"number as key",
       "get_secret",
       {{"key", 5}},
       false,
       "invalid args `key` for command `get_secret`: invalid type: integer `5`, expected a string"},
      {"null as key",
       "delete_secret",
       {{"key", nullptr}},
       false,
       "invalid args `key` for command `delete_secret`: invalid type: null, expected a string"},
      {"null as value",
       "set_secret",
       {{"key", "k"}, {"value", nullptr}},
       false,
       "invalid args `value` for command `set_secret`: invalid type: null, expected a string"},
      // The first unreadable argument ends the command; `value` is not looked at.
      {"bad key and no value",
       "set_secret",
       {{"key", true}},
       false,
       "invalid args `key` for command `set_secret`: invalid type: boolean `true`, expected a "
       "string"},
      {"array as key",
       "get_secret",
       {{"key", json::array({"a"})}},
       false,
       "invalid args `key` for command `get_secret`: invalid type: sequence, expected a string"},
      {"object as value",
       "set_secret",
       {{"key", "k"}, {"value", json::object()}},
       false,
       "invalid args `value` for command `set_secret`: invalid type: map, expected a string"},
      {"float as key",
       "get_secret",
       {{"key", 1.5}},
       false,
       "invalid args `key` for command `get_secret`: invalid type: floating point `1.5`, expected "
       "a string"},
      {"bytes payload", "get_secret", json::object(), true,
       "invalid args `key` for command `get_secret`: command get_secret expected a value for key "
       "key but the IPC call used a bytes payload"},
  };
  for (const BadArgsCase& c : cases) {
    SCOPED_TRACE(c.what);
    Answer answer = call_command(c.command, c.args, c.bytes_payload);
    // A rejection still counts as handled: the command name was recognised, and the error goes out
    // through the responder.
    EXPECT_TRUE(answer.handled);
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.rejection);
  }
}

// Names have to match exactly: another case, an added or dropped letter and a trailing space all
// miss.
TEST(CommandArgsTest, OtherNamesAreLeftToTheShell) {
  for (const char* name : {"Get_secret", "GET_SECRET", "get_secrets", "get_secre", "set_secret ",
                           "plugin:sql|load", ""}) {
    SCOPED_TRACE(name);
    // Both arguments are valid, so the name alone decides the outcome.
    Answer answer = call_command(name, {{"key", "k"}, {"value", "v"}});
    EXPECT_FALSE(answer.handled);
    // The responder must stay unused, because the shell still has to answer a request that was not
    // handled.
    EXPECT_FALSE(answer.answered);
  }
}

TEST(CommandArgsTest, ReaderServesAnyCommandAndIgnoresOtherMembers) {
  // The reader is called directly, without dispatch_command. It hands back a value or an error
  // text, so the responder can be empty.
  shell::CommandRequest request{"export_pdf",
                                {{"markdown", "# Title"}, {"path", "/tmp/x.pdf"}, {"extra", 1}},
                                false,
                                shell::Responder([](bool, std::string) {})};
  auto markdown = shell::read_string_arg(request, "export_pdf", "markdown");
  ASSERT_TRUE(markdown.ok()) << markdown.error();
  EXPECT_EQ(*markdown, "# Title");

  auto missing = shell::read_string_arg(request, "export_pdf", "title");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      missing.error(),
      "invalid args `title` for command `export_pdf`: command export_pdf missing required key "
      "title");
}

TEST(CommandArgsTest, IntegersAreWholeNumbersThatFitSixtyFourBits) {
  struct Case {
    json value;
    std::optional<std::int64_t> read;
    const char* rejection;
  };
  const Case cases[] = {
      {7, 7, ""},
      {-3, -3, ""},
      {json(INT64_MAX), INT64_MAX, ""},
      {json(std::uint64_t(INT64_MAX) + 1), std::nullopt,
       "invalid type: integer `9223372036854775808`, expected an integer"},
      {1.5, std::nullopt, "invalid type: floating point `1.5`, expected an integer"},
      {"7", std::nullopt, "invalid type: string \"7\", expected an integer"},
      {nullptr, std::nullopt, "invalid type: null, expected an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    shell::CommandRequest request{
        "listen", {{"handler", c.value}}, false, shell::Responder([](bool, std::string) {})};
    auto read = shell::read_integer_arg(request, "listen", "handler");
    if (c.read) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, *c.read);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(),
                std::string("invalid args `handler` for command `listen`: ") + c.rejection);
    }
  }
}

}  // namespace
}  // namespace tavro::test
