// Where the SQL plugin keeps a database.

#include "shell/plugins/sql_paths.hpp"

#include <gtest/gtest.h>

namespace tavro::shell::plugins {
namespace {

// Checks the two steps from environment to database file: choosing the configuration directory,
// then resolving a "sqlite:" name inside it.
TEST(SqlPaths, TheConfigurationHomeFollowsTheXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An XDG value counts only when it is an absolute path; unset, empty and relative ones fall back
  // to .config under the home directory.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/com.tavro.app"},
      {nullptr, "/home/u", "/home/u/.config/com.tavro.app"},
      {"", "/home/u", "/home/u/.config/com.tavro.app"},
      {"relative/cfg", "/home/u", "/home/u/.config/com.tavro.app"},
  };
  for (const auto& c : cases) {
    auto dir = app_config_dir(c.xdg, c.home);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(dir->string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  EXPECT_FALSE(app_config_dir(nullptr, nullptr));
}

TEST(SqlPaths, ADatabaseNameNamesAFileInsideTheDirectory) {
  const std::filesystem::path dir = "/cfg/com.tavro.app";
  EXPECT_EQ(database_file("sqlite:tavro.db", dir)->string(), "/cfg/com.tavro.app/tavro.db");
  EXPECT_EQ(database_file("sqlite:data/other.db", dir)->string(),
            "/cfg/com.tavro.app/data/other.db");
  // Climbing is judged on the whole path: a/../../x.db enters a, leaves it, and then leaves the
  // directory itself.
  for (const char* refused : {"tavro.db", "sqlite:", "sqlite:/etc/x.db", "sqlite:../x.db",
                              "sqlite:a/../../x.db", "postgres:tavro.db"})
    EXPECT_FALSE(database_file(refused, dir)) << refused;
}

}  // namespace
}  // namespace tavro::shell::plugins
