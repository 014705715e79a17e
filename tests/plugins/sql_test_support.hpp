/*
 * Runs a SqlPlugin against a throwaway configuration directory, so database files do not land in
 * the user's own. The fixture points XDG_CONFIG_HOME at a temporary directory before each test and
 * puts the old value back afterwards. A test calls load() first, then sends statements through
 * execute(), select() or run(), which all name the same kDb. The free functions supply the tables
 * and build a multi-row insert with the values to bind to it.
 */
#pragma once

// A SQL plugin over a temporary configuration home, and the atoms schema the
// interface's database layer creates.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/sql_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {

inline constexpr const char* kDb = "sqlite:tavro.db";

inline constexpr const char* kCreateSessions =
    "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT "
    "0, token_count INTEGER NOT NULL DEFAULT 0, origin TEXT NOT NULL DEFAULT 'internal', query "
    "TEXT, url TEXT, subtitle TEXT)";

inline constexpr const char* kCreateAtoms =
    "CREATE TABLE IF NOT EXISTS atoms (id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT "
    "NULL, parent_id TEXT, session_id TEXT NOT NULL, timestamp INTEGER NOT NULL, noise INTEGER "
    "NOT NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, raw_content TEXT NOT NULL DEFAULT '', "
    "children_parsed INTEGER NOT NULL DEFAULT 0, x REAL, y REAL, color TEXT, FOREIGN KEY "
    "(session_id) REFERENCES sessions(id) ON DELETE CASCADE)";

// The statement of one chunk of `count` atoms as the database layer sends it.
inline std::string atoms_insert(int count) {
  // Placeholders are numbered straight through all rows, because the values are bound as one flat
  // list. With count 2 the rows are ($1, ..., $13), ($14, ..., $26): for k = 1, c = 1 the number
  // is 13 * 1 + 1 = 14. A count of 0 leaves VALUES with no rows, which is not valid SQL.
  std::string sql =
      "INSERT OR REPLACE INTO atoms (id, title, body, parent_id, session_id, timestamp, noise, "
      "depth, raw_content, children_parsed, x, y, color)\nVALUES ";
  for (int k = 0; k < count; ++k) {
    sql += k ? ", (" : "(";
    for (int c = 1; c <= 13; ++c) sql += (c > 1 ? ", $" : "$") + std::to_string(13 * k + c);
    sql += ")";
  }
  return sql;
}

// One row of thirteen values in the column order of atoms_insert; rows must be joined into one
// flat array before binding. Index 0 is the root, with a null parent and depth 0, and the others
// hang from atom-0 at depth 1. Colour is null on even indexes, so both text and null get bound.
inline nlohmann::json atom_values(int index, const std::string& session) {
  return {"atom-" + std::to_string(index),
          "Title " + std::to_string(index),
          "Body of atom " + std::to_string(index) + " with some text in it.",
          index == 0 ? nlohmann::json(nullptr) : nlohmann::json("atom-0"),
          session,
          1700000000000.0 + index,
          index % 7 == 0 ? 1 : 0,
          index == 0 ? 0 : 1,
          "<p>raw content " + std::to_string(index) + "</p>",
          1,
          index * 10.5,
          -index * 3.25,
          index % 2 ? nlohmann::json("#aabbcc") : nlohmann::json(nullptr)};
}

class SqlPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since the later setenv may invalidate the pointer from getenv. m_had keeps
    // an unset variable apart from an empty one.
    if (old) m_saved = old;
    m_had = old != nullptr;
    setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
  }
  void TearDown() override {
    // The plugin shuts down while the variable still points at the temporary home.
    plugin.on_exit();
    if (m_had)
      setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

  std::filesystem::path app_dir() const { return m_home.path() / "com.tavro.app"; }
  // A failed ASSERT here returns from load() only; the calling test carries on.
  void load() { ASSERT_EQ(call_ok(plugin, "load", {{"db", kDb}}), kDb); }
  nlohmann::json execute(const std::string& sql, nlohmann::json values = nlohmann::json::array()) {
    return call_ok(plugin, "execute", {{"db", kDb}, {"query", sql}, {"values", values}});
  }
  nlohmann::json select(const std::string& sql, nlohmann::json values = nlohmann::json::array()) {
    return call_ok(plugin, "select", {{"db", kDb}, {"query", sql}, {"values", values}});
  }
  Answer run(const char* command, const std::string& sql,
             nlohmann::json values = nlohmann::json::array()) {
    return call(plugin, command, {{"db", kDb}, {"query", sql}, {"values", values}});
  }

  // Declared before the plugin, so it is destroyed after it.
  TempDir m_home;
  shell::plugins::SqlPlugin plugin;

 private:
  std::string m_saved;
  bool m_had = false;
};

}  // namespace tavro::tests
