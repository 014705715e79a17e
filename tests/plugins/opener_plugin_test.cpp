// The opener: only mailto, tel, http and https addresses reach the browser.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/opener_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {
namespace {

using shell::plugins::FileScope;
using shell::plugins::opener_allows;
using shell::plugins::OpenerPlugin;

// Checks which addresses the opener accepts and which paths it reveals, without starting a browser
// or a file manager. The plugin takes its launch and reveal actions as functions, and the tests
// pass ones that record their argument or return an error. Addresses are judged by opener_allows,
// while paths are judged by the file scope, which starts empty here and is filled by a test that
// needs a path accepted.
std::shared_ptr<FileScope> no_picks() {
  return std::make_shared<FileScope>();
}

// Passed as the launcher where only revealing is tested. A call fails the test but still returns
// success, so the plugin's own answer can be checked as well.
Status launch_default_for_uri_unused(const std::string&) {
  ADD_FAILURE() << "no address should be opened";
  return Ok{};
}

TEST(Opener, TheScopeIsJudgedOnTheParsedScheme) {
  for (const char* allowed :
       {"https://example.com/a?b=c#d", "http://localhost:8080/", "HTTPS://EXAMPLE.COM",
        "mailto:someone@example.com?subject=Hi", "tel:+39-02-1234567"})
    EXPECT_TRUE(opener_allows(allowed)) << allowed;
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)",
        "data:text/html,<b>x</b>", "ftp://example.com/", "http:example.com", "https:///path",
        "relative/page.html", "/absolute/page.html", "", " https://example.com",
        "app://localhost/index.html", "httpsx://example.com"})
    EXPECT_FALSE(opener_allows(refused)) << refused;
}

TEST(Opener, AnAllowedAddressIsHandedOverUnchangedAndARefusedOneNever) {
  std::vector<std::string> launched;
  OpenerPlugin plugin(no_picks(), [&](const std::string& url) {
    launched.push_back(url);
    return Status(Ok{});
  });
  // The raw space in the query must reach the launcher as it is, not encoded as %20.
  EXPECT_EQ(call_ok(plugin, "open_url", {{"url", "https://example.com/?q=a b"}}), nullptr);
  Answer refused = call(plugin, "open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload,
            "URL not allowed by the opener's scope: file:///etc/passwd (only mailto:, tel:, "
            "http:// and https:// addresses)");
  (void)call_ok(plugin, "open_url", {{"url", "mailto:a@b.c"}});
  // Comparing the whole list also proves that the refused file address never reached the launcher,
  // since it would stand between these two.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com/?q=a b", "mailto:a@b.c"}));
}

TEST(Opener, AFailedLaunchIsReported) {
  OpenerPlugin plugin(no_picks(), [](const std::string&) -> Status {
    return make_error("cannot open URL: no browser");
  });
  // The address is an allowed one, so the error can only come from the launcher, and its text is
  // passed on without a prefix.
  Answer answer = call(plugin, "open_url", {{"url", "https://example.com"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "cannot open URL: no browser");
  EXPECT_EQ(call(plugin, "open_url", nlohmann::json::object()).payload,
            "invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST(Opener, RevealsOnlyAPathADialogAnsweredThisRun) {
  auto scope = no_picks();
  scope->allow("/home/u/notes.tavro.json");
  std::vector<std::string> revealed;
  OpenerPlugin plugin(scope, launch_default_for_uri_unused, [&](const std::string& path) {
    revealed.push_back(path);
    return Status(Ok{});
  });
  EXPECT_EQ(call_ok(plugin, "reveal_item_in_dir", {{"path", "/home/u/notes.tavro.json"}}), nullptr);
  // The second path names the same file as the picked one but is spelled differently, and the
  // scope goes by spelling. The empty path gives a message with two spaces in a row, one from each
  // side of the missing name.
  for (const char* other : {"/home/u/other.json", "/home/u/../u/notes.tavro.json", ""}) {
    Answer refused = call(plugin, "reveal_item_in_dir", {{"path", other}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, std::string("forbidden path: ") + other +
                                   " (only files picked in a file dialog during this run can be "
                                   "revealed)");
  }
  EXPECT_EQ(call(plugin, "reveal_item_in_dir", nlohmann::json::object()).payload,
            "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir "
            "missing required key path");
  // One entry means that none of the refused paths was passed to the reveal function.
  EXPECT_EQ(revealed, std::vector<std::string>{"/home/u/notes.tavro.json"});
}

TEST(Opener, AFailedRevealIsReported) {
  auto scope = no_picks();
  scope->allow("/tmp/x");
  OpenerPlugin plugin(scope, launch_default_for_uri_unused, [](const std::string&) -> Status {
    return make_error("cannot reveal item: no handler");
  });
  EXPECT_EQ(call(plugin, "reveal_item_in_dir", {{"path", "/tmp/x"}}).payload,
            "cannot reveal item: no handler");
}

}  // namespace
}  // namespace tavro::tests
