// The loopback API answer by answer, over HTTP/1.1 and over HTTP/2 with prior
// knowledge, against the running server.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/extension_server/server_fixture.hpp"

namespace tavro::extension_server::testing {
namespace {

// Ordered, so the expected payloads also pin the order of their members.
using json = nlohmann::ordered_json;

// Compared as one exact string, so order and spacing count. Vary tells a cache that the answer
// depends on these request headers; rows expect it on a granted token, on 403 and 405 answers and
// on a preflight.
const std::string kVary = "origin, access-control-request-method, access-control-request-headers";
const std::string kPlainText = "text/plain; charset=utf-8";
// A whole header line as handed to curl_request, with exactly one space before the token; several
// 401 rows differ from it by one detail, such as a second space or a trailing 0.
const std::string kBearer = "Authorization: Bearer " + kToken;
const std::string kJson = "Content-Type: application/json";
const std::string kOrigin = "Origin: " + kExtensionOrigin;
// Starts the 422 answers, where the body is valid JSON but doesn't fit. For a member of the wrong
// type its name follows, as in html: or source_url:.
const std::string kShapePrefix = "Failed to deserialize the JSON body into the target type: ";
// Starts the 400 answers, for bodies that aren't one complete JSON value: cut short, empty, or
// with more text behind the value.
const std::string kSyntaxPrefix = "Failed to parse the request body as JSON: ";
const std::string kUnsupported = "Expected request with `Content-Type: application/json`";

// 2 * 1024 * 1024 bytes for the whole request body, not for the html text. A body of exactly this
// size is accepted, one more byte gives 413.
constexpr std::size_t kLimit = 2'097'152;

// A valid body of exactly `size` bytes.
std::string body_of_size(std::size_t size) {
  // The frame takes 9 + 2 = 11 bytes, so size 12 gives one a, and kLimit leaves kLimit - 11 of
  // them, the length the row at the limit expects in its event. A size below 11 would wrap round
  // in the unsigned subtraction.
  const std::string open = "{\"html\":\"", close = "\"}";
  return open + std::string(size - open.size() - close.size(), 'a') + close;
}

// One request and what must come of it. Rows use designated initialisers, so they must name the
// fields in the order declared here; a field left out takes the default given here.
struct Case {
  std::string name;
  std::string method;
  std::string path;
  std::vector<std::string> headers = {};
  // No value means that no body is given; an empty string is a body of zero bytes, which the row
  // for the empty body needs to reach the JSON parser.
  std::optional<std::string> body = {};
  // No server answers 0, so a row that forgets its status fails.
  int status = 0;
  // Expected body: exact, or only its start plus texts it must hold.
  std::optional<std::string> body_is = {};
  // Used for messages whose tail isn't pinned. The default accepts any body, since every string
  // starts with the empty one.
  std::string body_starts = {};
  std::vector<std::string> body_holds = {};
  // Headers the answer must have (value) or must not have (nullopt).
  std::map<std::string, std::optional<std::string>> answer_headers = {};
  // The extract event's payload when the page must be handed on.
  std::optional<json> event = {};
};

// Holds nullopt; in answer_headers it demands that the header be missing, which differs from
// leaving the name out, where nothing is checked.
const std::optional<std::string> kAbsent;

// clang-format off
std::vector<Case> cases() {
  const json only_x = {{"html", "x"}, {"source_url", nullptr}, {"source_title", nullptr}};
  const std::string x = R"({"html":"x"})";
  std::vector<Case> table = {
      // The cross-origin rule on GET /token.
      {.name = "token for a chrome extension", .method = "GET", .path = "/token",
       .headers = {kOrigin}, .status = 200, .body_is = kToken,
       .answer_headers = {{"access-control-allow-origin", kExtensionOrigin},
                          {"vary", kVary},
                          {"content-type", kPlainText},
                          {"access-control-allow-credentials", kAbsent}}},
      {.name = "token for a firefox extension", .method = "GET", .path = "/token",
       .headers = {"Origin: moz-extension://0f3e5a2c-1b4d-4c6e-8a9b-7d2f1e3c5a6b"}, .status = 200,
       .body_is = kToken,
       .answer_headers = {{"access-control-allow-origin",
                           "moz-extension://0f3e5a2c-1b4d-4c6e-8a9b-7d2f1e3c5a6b"}}},
      {.name = "capitalised prefix is no extension", .method = "GET", .path = "/token",
       .headers = {"Origin: Chrome-Extension://abc"}, .status = 403, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kAbsent}, {"vary", kVary}}},
      {.name = "web origin gets no token", .method = "GET", .path = "/token",
       .headers = {"Origin: https://example.com"}, .status = 403, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kAbsent}}},
      {.name = "no origin gets no token", .method = "GET", .path = "/token", .status = 403,
       .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kAbsent}, {"vary", kVary}}},
      {.name = "query is not part of the path", .method = "GET", .path = "/token?x=1",
       .headers = {kOrigin}, .status = 200, .body_is = kToken},

      // Preflight on any path, before routing.
      {.name = "preflight from an extension", .method = "OPTIONS", .path = "/token",
       .headers = {kOrigin, "Access-Control-Request-Method: GET"}, .status = 200, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kExtensionOrigin},
                          {"access-control-allow-methods", "GET,POST,OPTIONS"},
                          {"access-control-allow-headers", "*"},
                          {"vary", kVary},
                          {"access-control-max-age", kAbsent}}},
      {.name = "preflight from the web", .method = "OPTIONS", .path = "/extract",
       .headers = {"Origin: https://example.com", "Access-Control-Request-Method: POST",
                   "Access-Control-Request-Headers: authorization, content-type"},
       .status = 200, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kAbsent},
                          {"access-control-allow-methods", "GET,POST,OPTIONS"},
                          {"access-control-allow-headers", "*"}}},
      {.name = "preflight on an unknown path", .method = "OPTIONS", .path = "/nowhere",
       .headers = {kOrigin}, .status = 200, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kExtensionOrigin},
                          {"access-control-allow-methods", "GET,POST,OPTIONS"}}},

      // Routes.
      {.name = "GET /extract", .method = "GET", .path = "/extract", .headers = {kOrigin},
       .status = 405, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kExtensionOrigin}, {"vary", kVary}}},
      {.name = "POST /token", .method = "POST", .path = "/token", .headers = {kOrigin},
       .body = "x", .status = 405, .body_is = ""},
      {.name = "DELETE /token", .method = "DELETE", .path = "/token", .status = 405,
       .body_is = ""},
      {.name = "unknown path", .method = "GET", .path = "/x", .headers = {kOrigin}, .status = 404,
       .body_is = "", .answer_headers = {{"access-control-allow-origin", kExtensionOrigin}}},
      {.name = "trailing slash is another path", .method = "GET", .path = "/token/",
       .headers = {kOrigin}, .status = 404, .body_is = ""},

      // POST /extract: accepted pages.
      {.name = "full page", .method = "POST", .path = "/extract",
       .headers = {kOrigin, kJson, kBearer},
       .body = R"({"html":"<p>Hi</p>","source_url":"https://example.com/a","source_title":"A"})",
       .status = 200, .body_is = "",
       .answer_headers = {{"access-control-allow-origin", kExtensionOrigin}},
       .event = json{{"html", "<p>Hi</p>"},
                     {"source_url", "https://example.com/a"},
                     {"source_title", "A"}}},
      {.name = "only html", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = x, .status = 200, .body_is = "", .event = only_x},
      {.name = "extra member is dropped", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer},
       .body = R"({"extra":{"deep":[1,{"html":2}]},"source_title":"T","html":"x","more":null})",
       .status = 200,
       .event = json{{"html", "x"}, {"source_url", nullptr}, {"source_title", "T"}}},
      {.name = "explicit nulls", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer},
       .body = R"({"html":"x","source_url":null,"source_title":null})", .status = 200,
       .event = only_x},
      {.name = "array form", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = R"(["<b>x</b>", null, "T"])", .status = 200,
       .event = json{{"html", "<b>x</b>"}, {"source_url", nullptr}, {"source_title", "T"}}},
      {.name = "ld+json", .method = "POST", .path = "/extract",
       .headers = {"Content-Type: application/ld+json", kBearer}, .body = x, .status = 200,
       .event = only_x},
      {.name = "charset parameter, capitalised type", .method = "POST", .path = "/extract",
       .headers = {"Content-Type: Application/JSON; charset=utf-8", kBearer}, .body = x,
       .status = 200, .event = only_x},
      {.name = "lone surrogate becomes U+FFFD", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer},
       .body = R"({"html":"a\ud800b\udc00","source_title":"\ud83d\ude00"})", .status = 200,
       .event = json{{"html", "a\xEF\xBF\xBD"
                              "b\xEF\xBF\xBD"},
                     {"source_url", nullptr},
                     {"source_title", "\xF0\x9F\x98\x80"}}},
      {.name = "body at the limit", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = body_of_size(kLimit), .status = 200,
       .event = json{{"html", std::string(kLimit - 11, 'a')},
                     {"source_url", nullptr},
                     {"source_title", nullptr}}},

      // The token, checked only once the body is good.
      {.name = "lower-case scheme word", .method = "POST", .path = "/extract",
       .headers = {kJson, "Authorization: bearer " + kToken}, .body = x, .status = 401,
       .body_is = ""},
      {.name = "two spaces", .method = "POST", .path = "/extract",
       .headers = {kJson, "Authorization: Bearer  " + kToken}, .body = x, .status = 401,
       .body_is = ""},
      {.name = "token and one more character", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer + "0"}, .body = x, .status = 401, .body_is = ""},
      {.name = "token with its last character changed", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer.substr(0, kBearer.size() - 1) +
                              (kBearer.back() == '0' ? '1' : '0')},
       .body = x, .status = 401, .body_is = ""},
      {.name = "token less its last character", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer.substr(0, kBearer.size() - 1)}, .body = x, .status = 401},
      {.name = "no authorization", .method = "POST", .path = "/extract", .headers = {kJson},
       .body = x, .status = 401, .body_is = ""},
      {.name = "another scheme", .method = "POST", .path = "/extract",
       .headers = {kJson, "Authorization: Basic " + kToken}, .body = x, .status = 401},

      // Body rejections come before the token.
      {.name = "no content type, wrong token", .method = "POST", .path = "/extract",
       .headers = {"Authorization: Bearer nope"}, .body = x, .status = 415,
       .body_is = kUnsupported, .answer_headers = {{"content-type", kPlainText}}},
      {.name = "text/plain, wrong token", .method = "POST", .path = "/extract",
       .headers = {"Content-Type: text/plain", "Authorization: Bearer nope"}, .body = x,
       .status = 415, .body_is = kUnsupported},
      {.name = "one byte over the limit", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = body_of_size(kLimit + 1), .status = 413,
       .body_is = "Failed to buffer the request body: length limit exceeded",
       .answer_headers = {{"content-type", kPlainText}}},
      {.name = "not JSON, wrong token", .method = "POST", .path = "/extract",
       .headers = {kJson, "Authorization: Bearer nope"}, .body = "<html></html>", .status = 400,
       .body_starts = kSyntaxPrefix, .body_holds = {"line 1"},
       .answer_headers = {{"content-type", kPlainText}}},
      {.name = "cut short", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = R"({"html":"x")", .status = 400, .body_starts = kSyntaxPrefix},
      {.name = "text after the value", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = R"({"html":"x"} {})", .status = 400,
       .body_starts = kSyntaxPrefix},
      {.name = "empty body", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = "", .status = 400, .body_starts = kSyntaxPrefix},
      {.name = "missing html, wrong token", .method = "POST", .path = "/extract",
       .headers = {kJson, "Authorization: Bearer nope"}, .body = R"({"source_url":"u"})",
       .status = 422, .body_starts = kShapePrefix, .body_holds = {"`html`", "line 1"},
       .answer_headers = {{"content-type", kPlainText}}},
      {.name = "html of the wrong type", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = R"({"html":5})", .status = 422,
       .body_starts = kShapePrefix + "html: ", .body_holds = {"line 1, column"}},
      {.name = "html null", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = R"({"html":null})", .status = 422, .body_starts = kShapePrefix + "html: "},
      {.name = "source_url of the wrong type", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = "{\"html\":\"x\",\n \"source_url\":[]}", .status = 422,
       .body_starts = kShapePrefix + "source_url: ", .body_holds = {"line 2"}},
      {.name = "repeated member", .method = "POST", .path = "/extract",
       .headers = {kJson, kBearer}, .body = R"({"html":"a","html":"b"})", .status = 422,
       .body_starts = kShapePrefix, .body_holds = {"duplicate", "`html`"}},
      {.name = "not an object", .method = "POST", .path = "/extract", .headers = {kJson, kBearer},
       .body = R"("<p>x</p>")", .status = 422, .body_starts = kShapePrefix},
  };
  // clang-format on
  return table;
}

class ApiTable : public ::testing::TestWithParam<Protocol> {};

// Sends each row, compares protocol, status, body and headers, then drains the fake app's main
// loop to see whether the page went on. The checks on the answer are EXPECT, so one wrong row
// doesn't hide the next ones.
TEST_P(ApiTable, AnswersEveryCaseAsSpecified) {
  // One server answers the whole table, so a row also shows that the ones before it left nothing
  // behind.
  RunningServer server;
  for (const auto& c : cases()) {
    // Adds the row's name to each failure inside the loop, where the source line alone would not
    // tell the rows apart.
    SCOPED_TRACE(c.name);
    Answer answer = curl_request(GetParam(), server.port, c.method, c.path, c.headers, c.body);
    // Catches a silent fall-back to the other protocol, which would leave half of the suite
    // testing nothing new.
    EXPECT_EQ(answer.protocol, GetParam() == Protocol::Http1 ? "1.1" : "2");
    EXPECT_EQ(answer.status, c.status);
    if (c.body_is) {
      EXPECT_EQ(answer.body, *c.body_is);
    }
    EXPECT_TRUE(answer.body.starts_with(c.body_starts)) << answer.body;
    for (const auto& part : c.body_holds)
      EXPECT_NE(answer.body.find(part), std::string::npos) << answer.body;
    for (const auto& [name, value] : c.answer_headers) {
      auto found = answer.headers.find(name);
      // Three outcomes: nullopt wants the header gone, a missing header with an expected value is
      // reported without touching the end iterator, and otherwise the values must be equal to the
      // letter.
      if (!value) {
        EXPECT_EQ(found, answer.headers.end()) << name;
      } else if (found == answer.headers.end()) {
        ADD_FAILURE() << "missing header " << name;
      } else {
        EXPECT_EQ(found->second, *value) << name;
      }
    }

    // Run for each row, refused ones too: calls left queued would be counted against the next row,
    // and its size check would fail.
    auto calls = server.app->run_main_loop();
    if (!c.event) {
      EXPECT_TRUE(calls.empty()) << "the page went on although the answer was " << c.status;
      continue;
    }
    // ASSERT, because the lines below index both calls; on failure it leaves the test and the
    // remaining rows don't run. The window is shown first and the page is emitted second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "show_window");
    EXPECT_EQ(calls[0].name, "main");
    EXPECT_EQ(calls[1].what, "emit_all");
    EXPECT_EQ(calls[1].name, "tavro://extract");
    // ordered_json compares members in sequence, so the same values in another order fail.
    EXPECT_EQ(calls[1].payload, *c.event);
  }
}

// The lambda turns the parameter into a readable suffix, so the test names end in Http1 and Http2;
// suffixes must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothProtocols, ApiTable,
                         ::testing::Values(Protocol::Http1, Protocol::Http2), [](const auto& info) {
                           return std::string(info.param == Protocol::Http1 ? "Http1" : "Http2");
                         });

}  // namespace
}  // namespace tavro::extension_server::testing
