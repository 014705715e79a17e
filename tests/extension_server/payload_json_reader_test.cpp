#include "extension_server/payload_json_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::extension_server {
namespace {

struct Rejection {
  const char* body;
  PayloadErrorKind kind;
  const char* message;  // exact
};

TEST(PayloadJsonReader, RejectionsNameTheMemberAndThePlace) {
  // The column is that of the last character read. A number ends only when the next character is
  // seen, so the 5 in column 9 of the first row is reported at column 10, the closing brace. A
  // literal such as `true` ends with its own last letter, column 22 in the second row. A missing
  // member is noticed at the closing brace, a duplicate at the end of its second name.
  const Rejection table[] = {
      {R"({"html":5})", PayloadErrorKind::Shape,
       "html: invalid type: number, expected a string at line 1, column 10"},
      {"{\n  \"html\": \"x\",\n  \"source_title\": true\n}", PayloadErrorKind::Shape,
       "source_title: invalid type: boolean, expected a string or null at line 3, column 22"},
      {R"({"html":"a","source_url":{"x":1}})", PayloadErrorKind::Shape,
       "source_url: invalid type: object, expected a string or null at line 1, column 26"},
      {R"({"source_url":"u"})", PayloadErrorKind::Shape,
       "missing field `html` at line 1, column 18"},
      {R"({"html":"a","source_url":null,"html":"b"})", PayloadErrorKind::Shape,
       "duplicate field `html` at line 1, column 36"},
      {R"({"html":"a","source_title":"t","source_title":"t"})", PayloadErrorKind::Shape,
       "duplicate field `source_title` at line 1, column 45"},
      {R"(["x"])", PayloadErrorKind::Shape,
       "invalid length 1, expected an array of 3 elements at line 1, column 5"},
      {R"(["x",null,null,null])", PayloadErrorKind::Shape,
       "invalid length 4, expected an array of 3 elements at line 1, column 19"},
      {R"([1,null,null])", PayloadErrorKind::Shape,
       "[0]: invalid type: number, expected a string at line 1, column 3"},
      {R"(["x",null,7])", PayloadErrorKind::Shape,
       "[2]: invalid type: number, expected a string or null at line 1, column 12"},
      {"42", PayloadErrorKind::Shape,
       "invalid type: number, expected an ExtractPayload object or an array of 3 elements at "
       "line 1, column 2"},
      // A shape error found first wins over a syntax error later on.
      {R"({"html":1} trailing)", PayloadErrorKind::Shape,
       "html: invalid type: number, expected a string at line 1, column 10"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.body);
    auto result = parse_extract_payload(row.body);
    // Must stop the test here, since std::get throws when the variant holds a payload.
    ASSERT_TRUE(std::holds_alternative<PayloadError>(result));
    const auto& error = std::get<PayloadError>(result);
    EXPECT_EQ(error.kind, row.kind);
    EXPECT_EQ(error.message, row.message);
  }
}

TEST(PayloadJsonReader, SyntaxErrorsCarryTheReadersPosition) {
  // Covers empty and blank input, input cut short, text after the value, a trailing comma, an
  // unknown escape and a byte that is not valid UTF-8.
  const char* table[] = {
      "",
      "   ",
      "{",
      R"({"html":"x")",
      R"({"html":"x"} x)",
      R"({"html":"x",})",
      "<p>",
      R"({"html":"\q"})",
      "{\"html\":\"\xff\"}",
  };
  for (const char* body : table) {
    SCOPED_TRACE(body);
    auto result = parse_extract_payload(body);
    ASSERT_TRUE(std::holds_alternative<PayloadError>(result));
    const auto& error = std::get<PayloadError>(result);
    EXPECT_EQ(error.kind, PayloadErrorKind::Syntax);
    EXPECT_TRUE(error.message.starts_with("parse error at line ")) << error.message;
    // nlohmann::json starts its own messages with this tag; the reader's message must not pass it
    // on.
    EXPECT_EQ(error.message.find("[json.exception"), std::string::npos);
  }
}

struct Accepted {
  const char* body;
  ExtractPayload payload;
};

TEST(PayloadJsonReader, ReadsObjectsAndArrays) {
  // The expected values are in the order html, source_url, source_title, which is also the order
  // of the array form. Null and absent give the same empty member. Unknown members are skipped at
  // any depth, even when repeated, so an `html` nested inside one is not taken. Names are compared
  // after their escapes are decoded.
  const Accepted table[] = {
      {R"({"html":"<p>x</p>"})", {"<p>x</p>", {}, {}}},
      {R"({"source_title":"T","source_url":"U","html":"h"})", {"h", "U", "T"}},
      {R"({"html":"h","source_url":null})", {"h", {}, {}}},
      {R"({"html":"h","ignored":{"html":1,"a":[{"html":null}]},"x":[[[]]]})", {"h", {}, {}}},
      {R"({"html":"h","x":1,"x":2})", {"h", {}, {}}},
      {R"(["h",null,"T"])", {"h", {}, "T"}},
      {R"(["h","U",null])", {"h", "U", {}}},
      {"\n\t {\"html\" : \"\\u0068\\n\"} \n", {"h\n", {}, {}}},
      {R"({"\u0068tml":"escaped name"})", {"escaped name", {}, {}}},
      {R"({"html":""})", {"", {}, {}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.body);
    auto result = parse_extract_payload(row.body);
    // The text after << is evaluated only on failure, so the error is not fetched from a variant
    // that holds a payload.
    ASSERT_TRUE(std::holds_alternative<ExtractPayload>(result))
        << std::get<PayloadError>(result).message;
    const auto& payload = std::get<ExtractPayload>(result);
    EXPECT_EQ(payload.html, row.payload.html);
    EXPECT_EQ(payload.source_url, row.payload.source_url);
    EXPECT_EQ(payload.source_title, row.payload.source_title);
  }
}

// The reader gives up on numbers too large for a double; an ignored member
// must not fail for that, and a member that matters fails for its type.
TEST(PayloadJsonReader, NumbersTooLargeForADoubleAreJustNumbers) {
  const std::string huge(1'500'000, '7');
  const std::vector<std::string> accepted = {
      R"({"html":"h","extra":)" + huge + "}",
      R"({"extra":-)" + huge + R"(.5e3,"html":"h"})",
      R"({"html":"h","x":[1e400,{"y":-1E+999}],"z":1e-999})",
  };
  for (const auto& body : accepted) {
    SCOPED_TRACE(body.substr(0, 40));
    auto result = parse_extract_payload(body);
    ASSERT_TRUE(std::holds_alternative<ExtractPayload>(result))
        << std::get<PayloadError>(result).message.substr(0, 200);
    EXPECT_EQ(std::get<ExtractPayload>(result).html, "h");
  }
  // The text of a string is never touched, however it looks.
  auto kept = parse_extract_payload(R"({"html":"1e400 \" 2e999","n":3e999})");
  ASSERT_TRUE(std::holds_alternative<ExtractPayload>(kept));
  EXPECT_EQ(std::get<ExtractPayload>(kept).html, R"(1e400 " 2e999)");

  auto wrong = parse_extract_payload("{\n\"html\": 1e400}");
  ASSERT_TRUE(std::holds_alternative<PayloadError>(wrong));
  EXPECT_EQ(std::get<PayloadError>(wrong).kind, PayloadErrorKind::Shape);
  EXPECT_EQ(std::get<PayloadError>(wrong).message,
            "html: invalid type: number, expected a string at line 2, column 14");
}

TEST(PayloadJsonReader, LoneSurrogatesBecomeReplacementCharacters) {
  // In the row with two high surrogates the first stands alone and is replaced, while the second
  // still pairs with the low one after it. Some expected strings are split in two because a
  // following `b` or `A` would be read as another hex digit of \xBD.
  const std::pair<const char*, const char*> table[] = {
      {R"({"html":"a\ud800b"})",
       "a\xEF\xBF\xBD"
       "b"},
      {R"({"html":"\udfff"})", "\xEF\xBF\xBD"},
      {R"({"html":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80"},  // a real pair stays
      {R"({"html":"\ud83d\u0041"})",
       "\xEF\xBF\xBD"
       "A"},  // high, then no low
      {R"({"html":"\ud83d\ud83d\ude00"})", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"({"html":"\\ud800"})", "\\ud800"},  // an escaped backslash
      {R"({"html":"end\ud800"})", "end\xEF\xBF\xBD"},
  };
  for (const auto& [body, html] : table) {
    SCOPED_TRACE(body);
    auto result = parse_extract_payload(body);
    ASSERT_TRUE(std::holds_alternative<ExtractPayload>(result))
        << std::get<PayloadError>(result).message;
    EXPECT_EQ(std::get<ExtractPayload>(result).html, html);
  }
}

TEST(PayloadJsonReader, EventPayloadWritesAbsentMembersAsNull) {
  // The whole text is compared, so the order of the members counts as well as the null for the
  // missing source_url.
  auto event = to_event_json(ExtractPayload{"<p>x</p>", {}, "T"});
  EXPECT_EQ(event.dump(), R"({"html":"<p>x</p>","source_url":null,"source_title":"T"})");
}

}  // namespace
}  // namespace tavro::extension_server
