/*
 * Checks which plugin commands the page may call and how a command name is split into plugin and
 * command. The granted set is first tested by itself, then placed in a capability that is_granted
 * weighs together with the window label and whether the page is local.
 */
#include "shell/grants.hpp"

#include <gtest/gtest.h>

namespace tavro::shell {
namespace {

TEST(Grants, TheGrantedTable) {
  auto commands = context::granted_commands();
  // The exact count catches a grant added or dropped outside the list below.
  EXPECT_EQ(commands.size(), 103u);
  for (const char* used :
       {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|select", "plugin:sql|batch",
        "plugin:dialog|open", "plugin:dialog|save", "plugin:fs|read_text_file",
        "plugin:fs|write_text_file", "plugin:opener|open_url", "plugin:event|listen",
        "plugin:event|unlisten", "plugin:updater|check", "plugin:updater|download_and_install"})
    EXPECT_TRUE(commands.contains(used)) << used;
}

TEST(Grants, CheckedByWindowLocalityAndCommand) {
  context::Capability cap{"default", {"main"}, true, context::granted_commands()};
  struct Case {
    const char* label;
    bool local;
    const char* key;
    bool allowed;
  } cases[] = {
      {"main", true, "plugin:fs|read_text_file", true},
      {"main", true, "plugin:fs|remove", false},
      {"main", true, "plugin:FS|read_text_file", false},
      {"main", false, "plugin:fs|read_text_file", false},
      {"other", true, "plugin:fs|read_text_file", false},
      {"main", true, "plugin:sql|load", true},
      {"main", true, "plugin:sql|load ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_granted(cap, c.label, c.local, c.key), c.allowed) << c.label << " " << c.key;
}

TEST(Grants, PluginCommandNames) {
  auto sql = parse_plugin_command("plugin:sql|select");
  ASSERT_TRUE(sql);
  EXPECT_EQ(sql->plugin, "sql");
  EXPECT_EQ(sql->command, "select");
  // Refused for a missing prefix, a missing bar, an empty plugin, an empty command and a capital
  // in the prefix.
  for (const char* bad : {"get_secret", "plugin:sql", "plugin:|load", "plugin:sql|", "Plugin:a|b"})
    EXPECT_FALSE(parse_plugin_command(bad)) << bad;
}

}  // namespace
}  // namespace tavro::shell
