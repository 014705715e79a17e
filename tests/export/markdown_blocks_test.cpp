/*
 * Tables of Markdown input and hand-written results pin down how parse_markdown_blocks splits,
 * joins and trims text, and a shorter table does the same for strip_inline_markup. Broken and
 * random bytes follow, where the parser has to come back without crashing and without a line feed
 * inside a block. The rows share no state, so they can be added or moved in any order.
 */
#include "export/markdown_blocks.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tavro::exporting {

// Readable failures; found by argument lookup, so it sits beside the record's namespace.
void PrintTo(const MarkdownBlock& block, std::ostream* os) {
  *os << "{" << static_cast<int>(block.kind) << ", \"" << block.text << "\"}";
}

namespace {

using Blocks = std::vector<MarkdownBlock>;
constexpr BlockKind P = BlockKind::Paragraph;
constexpr BlockKind H1 = BlockKind::Heading1;
constexpr BlockKind H2 = BlockKind::Heading2;

struct ParseCase {
  const char* name;
  std::string input;
  Blocks expected;
};

TEST(ParseMarkdownBlocks, EdgeCases) {
  // Paragraph lines are joined by one space, even around a line whose marks strip to nothing:
  // "before", "```" and "after" give "before", two spaces, "after". A block that ends up without
  // text still stays in the list, as "# **" shows.
  const std::vector<ParseCase> cases = {
      {"empty input", "", {}},
      {"blank lines only", "\n  \n\t\n\n", {}},
      {"heading, joined paragraph, section",
       "# Title\nfirst line\nsecond line\n\n## Section\n",
       {{H1, "Title"}, {P, "first line second line"}, {H2, "Section"}}},
      {"CR-LF line endings",
       "# Title\r\nfirst line\r\nsecond line\r\n\r\n## Section\r\n",
       {{H1, "Title"}, {P, "first line second line"}, {H2, "Section"}}},
      {"no final line feed", "one\ntwo", {{P, "one two"}}},
      {"three number signs stay text", "### Deeper\n", {{P, "### Deeper"}}},
      {"number sign glued to a word", "#word", {{P, "#word"}}},
      {"number sign and tab", "#\tword", {{P, "#\tword"}}},
      {"number sign and no-break space", "#\u00A0word", {{P, "#\u00A0word"}}},
      {"lone markers", "#\n\n##", {{P, "#"}, {P, "##"}}},
      {"indented section heading, spaces after marker", "   ##   Spaced out", {{H2, "Spaced out"}}},
      {"closing number signs kept", "# Title ##", {{H1, "Title ##"}}},
      {"heading ends a paragraph without blank line",
       "text\n# Head\nmore",
       {{P, "text"}, {H1, "Head"}, {P, "more"}}},
      {"mark-up removed from headings", "## **Bold** `code`", {{H2, "Bold code"}}},
      {"heading of only stars is empty", "# **", {{H1, ""}}},
      {"list items join", "- one\n- two\n1. three", {{P, "- one - two 1. three"}}},
      {"backtick line adds a space", "before\n```\nafter", {{P, "before  after"}}},
      {"backtick-only paragraph is empty", "```", {{P, ""}}},
      {"no-break-space-only line is blank", "one\n\u00A0\u00A0\ntwo", {{P, "one"}, {P, "two"}}},
      {"ideographic space and line separator trimmed", "\u3000text\u2028", {{P, "text"}}},
      {"star, backtick, star", "*`*", {{P, "**"}}},
      {"single stars and others stay",
       "*a* _b_ ~c~ [d](e) <f> & \\g",
       {{P, "*a* _b_ ~c~ [d](e) <f> & \\g"}}},
      {"form feed inside a line stays", "a\fb", {{P, "a\fb"}}},
      {"blank runs flush once", "a\n\n\n\nb", {{P, "a"}, {P, "b"}}},
      {"lone CR mid-line stays", "a\rb\n", {{P, "a\rb"}}},
  };
  for (const ParseCase& c : cases) {
    // EXPECT_EQ lets the loop go on after a failed row, and the name tells which row it was.
    EXPECT_EQ(parse_markdown_blocks(c.input), c.expected) << c.name;
  }
}

TEST(StripInlineMarkup, PairsLeftToRightThenBackticks) {
  // Star pairs go first, in one pass from the left, so five stars lose two pairs and keep one.
  // Backticks go next: the stars in "*`*" only meet once the backtick is gone, and that late pair
  // stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"**bold**", "bold"}, {"***", "*"},   {"****", ""},   {"*****", "*"},
      {"a**b", "ab"},       {"`x`", "x"},   {"*`*", "**"},  {"**`**", ""},
      {"* *", "* *"},       {"\\**", "\\"}, {"é**ü", "éü"}, {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(strip_inline_markup(input), expected) << input;
  }
}

TEST(ParseMarkdownBlocks, MalformedUtf8NeverBreaksParsing) {
  // Cut sequences at both ends, overlong spaces and stray continuation bytes.
  const std::vector<std::pair<std::string, Blocks>> cases = {
      {"\xC2", {{P, "\xC2"}}},
      {"text\xE2\x80", {{P, "text\xE2\x80"}}},
      {"\xC0\xA0word", {{P, "\xC0\xA0word"}}},
      {"# \x80\xBF", {{H1, "\x80\xBF"}}},
      {"\xF4\x90\x80\x80\n\n\xED\xA0\x80", {{P, "\xF4\x90\x80\x80"}, {P, "\xED\xA0\x80"}}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parse_markdown_blocks(input), expected);

  // The fixed seed repeats the same bytes on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    // Lengths cycle from 0 to 63, so 2000 rounds try each length, the empty input included, at
    // least 31 times.
    std::string input(static_cast<std::size_t>(round % 64), '\0');
    for (char& c : input) c = static_cast<char>(byte(random));
    for (const MarkdownBlock& block : parse_markdown_blocks(input)) {
      // Random bytes have no expected blocks; what must still hold is that a line feed ends a line
      // and never becomes part of a text.
      EXPECT_EQ(block.text.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tavro::exporting
