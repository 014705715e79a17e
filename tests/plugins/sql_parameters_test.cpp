// "$N" rewritten to "?N" outside literals, quoted names and comments.

#include "shell/plugins/sql_parameters.hpp"

#include <gtest/gtest.h>

namespace tavro::shell::plugins {
namespace {

TEST(SqlParameters, ParametersAreRewrittenOnlyOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      // In order: a bare "?", which SQLite numbers alike without a search.
      {"UPDATE atoms SET x = $1, y = $2 WHERE id = $3",
       "UPDATE atoms SET x = ?, y = ? WHERE id = ?"},
      // Repeated or out of order: the number stays written.
      {"SELECT $1 + $1 + $2, $4, $3", "SELECT ? + ?1 + ?, ?4, ?3"},
      {"VALUES ($12,$1)", "VALUES (?12,?1)"},
      {"SELECT :1, @2, ?3, ?, ?6", "SELECT ?, ?, ?, ?, ?6"},
      {"SELECT '$1', 'it''s $2', \"$3\", `$4`, [$5]",
       "SELECT '$1', 'it''s $2', \"$3\", `$4`, [$5]"},
      {"SELECT a$1 FROM t$2", "SELECT a$1 FROM t$2"},
      {"SELECT 1 -- $1\n, $2 /* $3 */", "SELECT 1 -- $1\n, ?2 /* $3 */"},
      {"SELECT x'24' || $1", "SELECT x'24' || ?"},
      {"SELECT 'open $1", "SELECT 'open $1"},
      {"SELECT 'Ünï $1' || $1", "SELECT 'Ünï $1' || ?"},
  };
  for (const auto& c : cases) {
    auto rewritten = number_parameters(c.sql);
    ASSERT_TRUE(rewritten) << c.sql << ": " << rewritten.error();
    EXPECT_EQ(*rewritten, c.expected) << c.sql;
  }
}

TEST(SqlParameters, ANamedParameterIsRefused) {
  for (const char* sql : {"SELECT :name", "SELECT $id", "SELECT @who", "SELECT $1a"}) {
    auto rewritten = number_parameters(sql);
    EXPECT_FALSE(rewritten) << sql;
  }
  EXPECT_EQ(number_parameters("SELECT * FROM t WHERE id = :id").error(),
            "unsupported parameter :id: parameters are numbered $1, $2, ...");
}

}  // namespace
}  // namespace tavro::shell::plugins
