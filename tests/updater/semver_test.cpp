/*
 * Drives the version parser and its comparison from two tables. The first pairs texts with the
 * sign their order must have, so each row passes through parsing and then comparing. The second
 * lists texts that parsing alone must refuse.
 */
#include <gtest/gtest.h>

#include "shell/plugins/updater/semver.hpp"

namespace tavro::shell::plugins {
namespace {

// Reduces the result to -1, 0 or 1 so that a table can hold it. Pass only texts that parse, since
// both results are dereferenced.
int order(const char* a, const char* b) {
  auto va = parse_semver(a), vb = parse_semver(b);
  EXPECT_TRUE(va && vb) << a << " / " << b;
  auto c = compare_semver(*va, *vb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0.4", "1.0.4", 0},
      {"1.0.5", "1.0.4", 1},
      {"1.0.10", "1.0.9", 1},  // numeric, not text order
      {"1.1.0", "1.0.99", 1},
      {"2.0.0", "1.99.99", 1},
      {"0.9.9", "1.0.4", -1},
      {"v1.0.5", "1.0.4", 1},
      {"1.0.5-rc.1", "1.0.4", 1},
      {"1.0.4-rc.1", "1.0.4", -1},  // a pre-release comes before its release
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numbers before words
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.4+build.7", "1.0.4", 0},  // build metadata does not count
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SemVer, RefusesOtherForms) {
  // The last text has the right form but a major number above 2^64 - 1.
  for (const char* text :
       {"", "1", "1.0", "1.0.4.1", "01.0.4", "1.0.04", "1.0.x", "1.0.4-", "1.0.4-rc..1", "1.0.4-01",
        "1.0.4+", "-1.0.4", " 1.0.4", "1.0.4 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace tavro::shell::plugins
