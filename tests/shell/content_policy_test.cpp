/*
 * Pins the content security policy and the application context to exact values, so that a change
 * to either has to be made here too. The policy is split at "; " and compared directive by
 * directive, first as it stands and then with a page's script hashes added. The last test reads
 * the window, icon and plugin settings from a context built with no assets.
 */
#include <gtest/gtest.h>

#include "shell/page_policy.hpp"
#include "ui/context/app_context.hpp"

namespace tavro::context {
namespace {

// Returns the pieces between separators; a string without one comes back whole, and an empty
// string gives one empty piece. sep must not be empty, or find would match at start for ever.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    // On the last piece end is npos, and substr cuts the oversized count down to what is left.
    out.push_back(s.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + sep.size();
  }
}

TEST(ContentPolicy, DirectivesAndSourcesInOrder) {
  const std::string policy = content_security_policy();
  EXPECT_EQ(policy.size(), 405u);
  const std::vector<std::string> expected = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data: https:",
      "connect-src 'self' ipc: http://ipc.localhost https://api.anthropic.com "
      "https://api.openai.com https://generativelanguage.googleapis.com https://tavro.cloud "
      "https://localhost:7222 http://localhost:11434 ws://localhost:1420 http://localhost:1420",
      "object-src 'none'",
      "base-uri 'self'",
      "frame-ancestors 'none'",
  };
  auto directives = split(policy, "; ");
  // Must stop the test on a mismatch, as the loop indexes directives by the expected count.
  ASSERT_EQ(directives.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(directives[i], expected[i]) << i;
}

TEST(ContentPolicy, PageHashesGoBehindSelfInScriptSrcOnly) {
  const std::string policy = content_security_policy();
  std::vector<std::string> hashes = {"'sha256-one'", "'sha256-two'", "'sha256-three'",
                                     "'sha256-four'"};
  auto directives = split(shell::policy_with_script_hashes(policy, hashes), "; ");
  auto original = split(policy, "; ");
  ASSERT_EQ(directives.size(), original.size());
  for (size_t i = 0; i < directives.size(); ++i) {
    // Only this directive may change: the hashes follow 'self' in the order given. With no hashes
    // the policy comes back unchanged.
    if (original[i].starts_with("script-src"))
      EXPECT_EQ(directives[i],
                "script-src 'self' 'sha256-one' 'sha256-two' 'sha256-three' 'sha256-four'");
    else
      EXPECT_EQ(directives[i], original[i]);
  }
  EXPECT_EQ(shell::policy_with_script_hashes(policy, {}), policy);
}

TEST(AppContext, WindowIdentityAndIcon) {
  shell::AppContext ctx = app_context({});
  EXPECT_EQ(ctx.product_name, "Tavro");
  EXPECT_EQ(ctx.version, "1.0.4");
  EXPECT_EQ(ctx.identifier, "com.tavro.app");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Tavro");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 860);
  EXPECT_TRUE(w.visible && w.focus && w.resizable && w.create && w.decorations);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.incognito);
  EXPECT_EQ(ctx.package.description, "Tavro \u2014 interface layer between human and AI");
  EXPECT_EQ(ctx.default_window_icon.width, 32);
  // 32 * 32 pixels at 4 bytes each is 4096, so the icon is 32 high as well as wide.
  EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
  // Indexing a missing key yields null, which differs from an empty object, so this also proves
  // that the section is present.
  EXPECT_EQ(ctx.plugin_config["sql"], nlohmann::json::object());
  EXPECT_EQ(ctx.plugin_config["updater"]["endpoints"][0],
            "https://tavro.cloud/api/tavro/update-check");
  EXPECT_EQ(ctx.plugin_config["updater"]["pubkey"].get<std::string>().size(), 152u);
}

}  // namespace
}  // namespace tavro::context
