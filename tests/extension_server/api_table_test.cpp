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

using nlohmann::json;

const std::string kVary = "origin, access-control-request-method, access-control-request-headers";
const std::string kPlainText = "text/plain; charset=utf-8";
const std::string kBearer = "Authorization: Bearer " + kToken;
const std::string kJson = "Content-Type: application/json";
const std::string kOrigin = "Origin: " + kExtensionOrigin;
const std::string kShapePrefix = "Failed to deserialize the JSON body into the target type: ";
const std::string kSyntaxPrefix = "Failed to parse the request body as JSON: ";
const std::string kUnsupported = "Expected request with `Content-Type: application/json`";

constexpr std::size_t kLimit = 2'097'152;

// A valid body of exactly `size` bytes.
std::string body_of_size(std::size_t size) {
  const std::string open = "{\"html\":\"", close = "\"}";
  return open + std::string(size - open.size() - close.size(), 'a') + close;
}

struct Case {
  std::string name;
  std::string method;
  std::string path;
  std::vector<std::string> headers;
  std::optional<std::string> body;
  int status;
  // Expected body: exact, or only its start plus texts it must hold.
  std::optional<std::string> body_is;
  std::string body_starts;
  std::vector<std::string> body_holds;
  // Headers the answer must have (value) or must not have (nullopt).
  std::map<std::string, std::optional<std::string>> answer_headers;
  // The extract event's payload when the page must be handed on.
  std::optional<json> event;
};

const std::optional<std::string> kAbsent;

std::vector<Case> cases() {
  std::vector<Case> table = {
      // The cross-origin rule on GET /token.
      {"token for a chrome extension",
       "GET",
       "/token",
       {kOrigin},
       {},
       200,
       kToken,
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin},
        {"vary", kVary},
        {"content-type", kPlainText},
        {"access-control-allow-credentials", kAbsent}},
       {}},
      {"token for a firefox extension",
       "GET",
       "/token",
       {"Origin: moz-extension://0f3e5a2c-1b4d-4c6e-8a9b-7d2f1e3c5a6b"},
       {},
       200,
       kToken,
       "",
       {},
       {{"access-control-allow-origin", "moz-extension://0f3e5a2c-1b4d-4c6e-8a9b-7d2f1e3c5a6b"}},
       {}},
      {"capitalised prefix is no extension",
       "GET",
       "/token",
       {"Origin: Chrome-Extension://abc"},
       {},
       403,
       "",
       "",
       {},
       {{"access-control-allow-origin", kAbsent}, {"vary", kVary}},
       {}},
      {"web origin gets no token",
       "GET",
       "/token",
       {"Origin: https://example.com"},
       {},
       403,
       "",
       "",
       {},
       {{"access-control-allow-origin", kAbsent}},
       {}},
      {"no origin gets no token",
       "GET",
       "/token",
       {},
       {},
       403,
       "",
       "",
       {},
       {{"access-control-allow-origin", kAbsent}, {"vary", kVary}},
       {}},
      {"query is not part of the path",
       "GET",
       "/token?x=1",
       {kOrigin},
       {},
       200,
       kToken,
       "",
       {},
       {},
       {}},

      // Preflight on any path, before routing.
      {"preflight from an extension",
       "OPTIONS",
       "/token",
       {kOrigin, "Access-Control-Request-Method: GET"},
       {},
       200,
       "",
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin},
        {"access-control-allow-methods", "GET,POST,OPTIONS"},
        {"access-control-allow-headers", "*"},
        {"vary", kVary},
        {"access-control-max-age", kAbsent}},
       {}},
      {"preflight from the web",
       "OPTIONS",
       "/extract",
       {"Origin: https://example.com", "Access-Control-Request-Method: POST",
        "Access-Control-Request-Headers: authorization, content-type"},
       {},
       200,
       "",
       "",
       {},
       {{"access-control-allow-origin", kAbsent},
        {"access-control-allow-methods", "GET,POST,OPTIONS"},
        {"access-control-allow-headers", "*"}},
       {}},
      {"preflight on an unknown path",
       "OPTIONS",
       "/nowhere",
       {kOrigin},
       {},
       200,
       "",
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin},
        {"access-control-allow-methods", "GET,POST,OPTIONS"}},
       {}},

      // Routes.
      {"GET /extract",
       "GET",
       "/extract",
       {kOrigin},
       {},
       405,
       "",
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin}, {"vary", kVary}},
       {}},
      {"POST /token", "POST", "/token", {kOrigin}, "x", 405, "", "", {}, {}, {}},
      {"DELETE /token", "DELETE", "/token", {}, {}, 405, "", "", {}, {}, {}},
      {"unknown path",
       "GET",
       "/x",
       {kOrigin},
       {},
       404,
       "",
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin}},
       {}},
      {"trailing slash is another path", "GET", "/token/", {kOrigin}, {}, 404, "", "", {}, {}, {}},

      // POST /extract: accepted pages.
      {"full page",
       "POST",
       "/extract",
       {kOrigin, kJson, kBearer},
       R"({"html":"<p>Hi</p>","source_url":"https://example.com/a","source_title":"A"})",
       200,
       "",
       "",
       {},
       {{"access-control-allow-origin", kExtensionOrigin}},
       json{{"html", "<p>Hi</p>"}, {"source_url", "https://example.com/a"}, {"source_title", "A"}}},
      {"only html",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"x"})",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "x"}, {"source_url", nullptr}, {"source_title", nullptr}}},
      {"extra member is dropped",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"extra":{"deep":[1,{"html":2}]},"source_title":"T","html":"x","more":null})",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "x"}, {"source_url", nullptr}, {"source_title", "T"}}},
      {"explicit nulls",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"x","source_url":null,"source_title":null})",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "x"}, {"source_url", nullptr}, {"source_title", nullptr}}},
      {"array form",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"(["<b>x</b>", null, "T"])",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "<b>x</b>"}, {"source_url", nullptr}, {"source_title", "T"}}},
      {"ld+json",
       "POST",
       "/extract",
       {"Content-Type: application/ld+json", kBearer},
       R"({"html":"x"})",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "x"}, {"source_url", nullptr}, {"source_title", nullptr}}},
      {"charset parameter, capitalised type",
       "POST",
       "/extract",
       {"Content-Type: Application/JSON; charset=utf-8", kBearer},
       R"({"html":"x"})",
       200,
       "",
       "",
       {},
       {},
       json{{"html", "x"}, {"source_url", nullptr}, {"source_title", nullptr}}},
      {"lone surrogate becomes U+FFFD",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"a\ud800b\udc00","source_title":"\ud83d\ude00"})",
       200,
       "",
       "",
       {},
       {},
       json{{"html",
             "a\xEF\xBF\xBD"
             "b\xEF\xBF\xBD"},
            {"source_url", nullptr},
            {"source_title", "\xF0\x9F\x98\x80"}}},
      {"body at the limit",
       "POST",
       "/extract",
       {kJson, kBearer},
       body_of_size(kLimit),
       200,
       "",
       "",
       {},
       {},
       json{{"html", std::string(kLimit - 11, 'a')},
            {"source_url", nullptr},
            {"source_title", nullptr}}},

      // The token, checked only once the body is good.
      {"lower-case scheme word",
       "POST",
       "/extract",
       {kJson, "Authorization: bearer " + kToken},
       R"({"html":"x"})",
       401,
       "",
       "",
       {},
       {},
       {}},
      {"two spaces",
       "POST",
       "/extract",
       {kJson, "Authorization: Bearer  " + kToken},
       R"({"html":"x"})",
       401,
       "",
       "",
       {},
       {},
       {}},
      {"token and one more character",
       "POST",
       "/extract",
       {kJson, kBearer + "0"},
       R"({"html":"x"})",
       401,
       "",
       "",
       {},
       {},
       {}},
      {"token less its last character",
       "POST",
       "/extract",
       {kJson, kBearer.substr(0, kBearer.size() - 1)},
       R"({"html":"x"})",
       401,
       "",
       "",
       {},
       {},
       {}},
      {"no authorization", "POST", "/extract", {kJson}, R"({"html":"x"})", 401, "", "", {}, {}, {}},
      {"another scheme",
       "POST",
       "/extract",
       {kJson, "Authorization: Basic " + kToken},
       R"({"html":"x"})",
       401,
       "",
       "",
       {},
       {},
       {}},

      // Body rejections come before the token.
      {"no content type, wrong token",
       "POST",
       "/extract",
       {"Authorization: Bearer nope"},
       R"({"html":"x"})",
       415,
       kUnsupported,
       "",
       {},
       {{"content-type", kPlainText}},
       {}},
      {"text/plain, wrong token",
       "POST",
       "/extract",
       {"Content-Type: text/plain", "Authorization: Bearer nope"},
       R"({"html":"x"})",
       415,
       kUnsupported,
       "",
       {},
       {},
       {}},
      {"one byte over the limit",
       "POST",
       "/extract",
       {kJson, kBearer},
       body_of_size(kLimit + 1),
       413,
       "Failed to buffer the request body: length limit exceeded",
       "",
       {},
       {{"content-type", kPlainText}},
       {}},
      {"not JSON, wrong token",
       "POST",
       "/extract",
       {kJson, "Authorization: Bearer nope"},
       "<html></html>",
       400,
       {},
       kSyntaxPrefix,
       {"line 1"},
       {{"content-type", kPlainText}},
       {}},
      {"cut short",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"x")",
       400,
       {},
       kSyntaxPrefix,
       {},
       {},
       {}},
      {"text after the value",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"x"} {})",
       400,
       {},
       kSyntaxPrefix,
       {},
       {},
       {}},
      {"empty body", "POST", "/extract", {kJson, kBearer}, "", 400, {}, kSyntaxPrefix, {}, {}, {}},
      {"missing html, wrong token",
       "POST",
       "/extract",
       {kJson, "Authorization: Bearer nope"},
       R"({"source_url":"u"})",
       422,
       {},
       kShapePrefix,
       {"`html`", "line 1"},
       {{"content-type", kPlainText}},
       {}},
      {"html of the wrong type",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":5})",
       422,
       {},
       kShapePrefix + "html: ",
       {"line 1, column"},
       {},
       {}},
      {"html null",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":null})",
       422,
       {},
       kShapePrefix + "html: ",
       {},
       {},
       {}},
      {"source_url of the wrong type",
       "POST",
       "/extract",
       {kJson, kBearer},
       "{\"html\":\"x\",\n \"source_url\":[]}",
       422,
       {},
       kShapePrefix + "source_url: ",
       {"line 2"},
       {},
       {}},
      {"repeated member",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"({"html":"a","html":"b"})",
       422,
       {},
       kShapePrefix,
       {"duplicate", "`html`"},
       {},
       {}},
      {"not an object",
       "POST",
       "/extract",
       {kJson, kBearer},
       R"("<p>x</p>")",
       422,
       {},
       kShapePrefix,
       {},
       {},
       {}},
  };
  return table;
}

class ApiTable : public ::testing::TestWithParam<Protocol> {};

TEST_P(ApiTable, AnswersEveryCaseAsSpecified) {
  RunningServer server;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    Answer answer = curl_request(GetParam(), server.port, c.method, c.path, c.headers, c.body);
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
      if (!value) {
        EXPECT_EQ(found, answer.headers.end()) << name;
      } else if (found == answer.headers.end()) {
        ADD_FAILURE() << "missing header " << name;
      } else {
        EXPECT_EQ(found->second, *value) << name;
      }
    }

    auto calls = server.app->run_main_loop();
    if (!c.event) {
      EXPECT_TRUE(calls.empty()) << "the page went on although the answer was " << c.status;
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "show_window");
    EXPECT_EQ(calls[0].name, "main");
    EXPECT_EQ(calls[1].what, "emit_all");
    EXPECT_EQ(calls[1].name, "tavro://extract");
    EXPECT_EQ(calls[1].payload, *c.event);
  }
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, ApiTable,
                         ::testing::Values(Protocol::Http1, Protocol::Http2), [](const auto& info) {
                           return std::string(info.param == Protocol::Http1 ? "Http1" : "Http2");
                         });

}  // namespace
}  // namespace tavro::extension_server::testing
