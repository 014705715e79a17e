/*
 * Runs a table of texts through wrap_words and compares the lines it returns, covering width,
 * white space and multi-byte characters.
 */
#include "export/wrap_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::exporting {
namespace {

struct WrapCase {
  const char* name;
  std::string text;
  std::size_t max_chars;
  std::vector<std::string> expected;
};

TEST(WrapWords, GreedyByCodePoints) {
  // The joining space counts: 4 + 1 + 5 = 10 fits, while six b's would make 11 and start a new
  // line. A word longer than max_chars gets a line of its own.
  const std::vector<WrapCase> cases = {
      {"empty", "", 10, {}},
      {"white space only", " \t\u00A0\u3000 ", 10, {}},
      {"exactly full", "aaaa bbbbb", 10, {"aaaa bbbbb"}},
      {"one over", "aaaa bbbbbb", 10, {"aaaa", "bbbbbb"}},
      {"any white space separates and collapses", "a \t\fb\u00A0\u2003c", 10, {"a b c"}},
      {"long word stands alone, unbroken", "ab cdefghijklmno p", 10, {"ab", "cdefghijklmno", "p"}},
      {"code points, not bytes", "éééé ĝĝĝĝĝ", 10, {"éééé ĝĝĝĝĝ"}},
      {"four-byte characters count once", "😀😀😀😀 😀😀😀😀😀 x", 10, {"😀😀😀😀 😀😀😀😀😀", "x"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(wrap_words(c.text, c.max_chars), c.expected) << c.name;
}

}  // namespace
}  // namespace tavro::exporting
