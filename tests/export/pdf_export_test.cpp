#include "export/pdf_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/export/pdf_reading.hpp"
#include "tests/export/tool_run.hpp"

namespace tavro::exporting {
namespace {

using testing::ScratchDir;

// A missing tool fails the test instead of skipping it. ADD_FAILURE does not stop the function, so
// the caller goes on with an empty path.
std::string tool(const char* name) {
  std::string path = testing::find_tool(name);
  if (path.empty()) ADD_FAILURE() << name << " not found on PATH (Debian: poppler-utils, qpdf)";
  return path;
}

// The result has count * length + count - 1 characters; words(17, 4) has 68 + 16 = 84. Letters
// change from word to word, so a break in the wrong place shows in the comparison.
std::string words(std::size_t count, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::string(length, static_cast<char>('a' + i % 26));
  }
  return text;
}

std::string pdf_text(const std::string& path) {
  const std::string pdftotext = tool("pdftotext");
  const auto result = testing::run_tool({pdftotext, "-enc", "UTF-8", path, "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

std::string pdfinfo(const std::string& path) {
  const auto result = testing::run_tool({tool("pdfinfo"), path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

void expect_qpdf_check_passes(const std::string& path) {
  const auto result = testing::run_tool({tool("qpdf"), "--check", path});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // The sentence is checked besides the exit code, so that the pass rests on qpdf's own verdict
  // about syntax and streams.
  EXPECT_NE(result.out.find("No syntax or stream encoding errors found"), std::string::npos)
      << result.out;
}

TEST(ExportPdf, ValidFileWithTimesUnembeddedLayersAndTitle) {
  ScratchDir dir;
  const std::string path = dir.file("doc.pdf");
  // Sixty paragraphs spill onto a second page.
  std::string markdown = "# Title\n\n## Section\n\n";
  // The two headings take 14.255 + 10.4206 mm of the 257 mm, which leaves room for 32 paragraphs
  // of 7.0447 mm; the other 28 go to page two.
  for (int i = 0; i < 60; ++i) markdown += "Paragraph number " + std::to_string(i) + "\n\n";
  ASSERT_TRUE(export_pdf(markdown, path).ok());

  expect_qpdf_check_passes(path);

  const auto fonts = testing::run_tool({tool("pdffonts"), path});
  EXPECT_EQ(fonts.exit_code, 0) << fonts.err;
  // The three "no" columns are embedded, subset and Unicode map. The leading line feed ties the
  // font name to the start of a row.
  const std::regex regular(R"(\nTimes-Roman +Type 1 +WinAnsi +no +no +no )");
  const std::regex bold(R"(\nTimes-Bold +Type 1 +WinAnsi +no +no +no )");
  EXPECT_TRUE(std::regex_search(fonts.out, regular)) << fonts.out;
  EXPECT_TRUE(std::regex_search(fonts.out, bold)) << fonts.out;

  const std::string info = pdfinfo(path);
  EXPECT_NE(info.find("Title:           Tavro export\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  const auto sizes = testing::run_tool({tool("pdfinfo"), "-f", "1", "-l", "2", path});
  for (const char* page : {"Page    1 size:  595.276 x 841.89 pts (A4)",
                           "Page    2 size:  595.276 x 841.89 pts (A4)"}) {
    EXPECT_NE(sizes.out.find(page), std::string::npos) << sizes.out;
  }

  const auto pages = testing::read_page_layers(path);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].layer_name, "Layer 1");
  EXPECT_EQ(pages[1].layer_name, "Layer");
  // The text is looked up in the content stream itself, so it must be drawn as one literal string
  // by a single Tj.
  EXPECT_NE(pages[1].content.find("(Paragraph number 59) Tj"), std::string::npos);

  const auto words = testing::read_pdf_words(path);
  const auto lines = testing::group_lines(words);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Title");
  // The size is taken from the first word, since grouped lines do not carry one.
  EXPECT_NEAR(words[0].font_size_pt, 18.0, 0.001);
  EXPECT_EQ(lines.back().text, "Paragraph number 59");
  EXPECT_EQ(lines.back().page, 1u);
}

TEST(ExportPdf, FirstBaselineAndSizeByKind) {
  struct Case {
    const char* markdown;
    double baseline_mm;
    double size_pt;
  };
  // The first baseline is 277 minus the space before minus one line height: for "# Heading", 277 -
  // 6 - 8.255 = 262.745. The space before therefore counts at the top of the first page.
  const Case cases[] = {
      {"# Heading", 262.745, 18},
      {"## Section", 277.0 - 4.0 - 6.4206, 14},
      {"A paragraph", 269.9553, 11},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir.file("doc.pdf");
    ASSERT_TRUE(export_pdf(c.markdown, path).ok());
    const auto words = testing::read_pdf_words(path);
    ASSERT_FALSE(words.empty()) << c.markdown;
    EXPECT_NEAR(words[0].baseline_mm, c.baseline_mm, 0.0005) << c.markdown;
    EXPECT_NEAR(words[0].font_size_pt, c.size_pt, 0.001) << c.markdown;
    EXPECT_NEAR(words[0].left_mm, 20.0, 0.0005) << c.markdown;
  }
}

TEST(ExportPdf, LineBreaksByCharacterCount) {
  struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> lines;
  };
  // The limits tested are 87 characters for a paragraph, 53 for a first-level and 68 for a
  // second-level heading, with spaces counted. Here 84 + 3 = 87 just fits.
  const std::string full_paragraph = words(17, 4) + " xy";  // 87 characters
  // 65 + 4 = 69 characters. The first 67 end with "a"; adding " z" would pass 68, so "z" moves
  // down alone.
  const std::string h2_words = words(11, 5) + " a z";       // 69 characters
  const std::vector<Case> cases = {
      {"87 characters fit one paragraph line", full_paragraph, {full_paragraph}},
      {"one more word goes to a second line", full_paragraph + " z", {full_paragraph, "z"}},
      // Narrow letters, so that poppler does not clip the word at the page edge.
      {"a 120-character word is one line", std::string(120, 'i'), {std::string(120, 'i')}},
      {"53 characters fit one heading line", "# " + words(9, 5), {words(9, 5)}},
      {"54 do not", "# " + words(9, 5) + "x", {words(8, 5), "iiiiix"}},
      {"a 69-character section heading breaks after 68",
       "## " + h2_words,
       {h2_words.substr(0, 67), "z"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir.file("doc.pdf");
    ASSERT_TRUE(export_pdf(c.markdown, path).ok());
    std::vector<std::string> texts;
    // Lines are rebuilt from baselines and joined by single spaces, so they compare directly with
    // pieces of the input.
    for (const auto& line : testing::group_lines(testing::read_pdf_words(path))) {
      texts.push_back(line.text);
    }
    EXPECT_EQ(texts, c.lines) << c.name;
  }
}

// Five one-line sections, one of sixteen lines, two one-line headings, one
// of three lines and seven one-line paragraphs: the last baseline is the
// lowest one that any input reaches, 0.00066 mm above the bottom limit.
std::string lowest_baseline_markdown() {
  std::string md;
  for (int i = 0; i < 4; ++i) md += "## S\n";
  // Two of these words with a space make 81 characters, above 68, so each takes a line of its own.
  // The whole text uses 4 * 10.4206 + 106.7296 + 2 * 14.255 + 30.765 + 7 * 7.0447 = 256.9999 of
  // the 257 mm.
  md += "## " + words(16, 40) + "\n";
  md += "# H\n# H\n# " + words(3, 30) + "\n";
  // The blank line before each text keeps the seven paragraphs apart; without it they would join
  // into one.
  for (int i = 0; i < 7; ++i) md += "\np" + std::to_string(i) + "\n";
  return md;
}

TEST(ExportPdf, LowestBaselineStaysOnThePageAndTheNextLineOpensAPage) {
  ScratchDir dir;
  const std::string path = dir.file("doc.pdf");
  ASSERT_TRUE(export_pdf(lowest_baseline_markdown(), path).ok());
  auto lines = testing::group_lines(testing::read_pdf_words(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "p6");
  EXPECT_EQ(lines.back().page, 0u);
  EXPECT_GE(lines.back().baseline_mm, 20.0);
  EXPECT_NEAR(lines.back().baseline_mm, 20.00066, 0.0002);

  // The paragraph after it moves to a new page without repeating its space before.
  ASSERT_TRUE(export_pdf(lowest_baseline_markdown() + "\nnext\n", path).ok());
  lines = testing::group_lines(testing::read_pdf_words(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "next");
  EXPECT_EQ(lines.back().page, 1u);
  // With the space before repeated, the baseline would be 2 mm lower, at 269.9553 instead of
  // 271.9553.
  EXPECT_NEAR(lines.back().baseline_mm, 277.0 - 5.0447, 0.0005);
}

TEST(ExportPdf, WinAnsiTextComesThroughAndTheRestIsLeftOut) {
  ScratchDir dir;
  const std::string path = dir.file("doc.pdf");
  ASSERT_TRUE(
      export_pdf("Ελληνικά Кириллица 中文 😀 € – — “quoted” ‘single’ é ß Œ (x) \\ end", path).ok());
  const std::string text = pdf_text(path);
  // The search starts at the euro sign, so it does not depend on which spaces remain from the
  // words left out before it.
  EXPECT_NE(text.find("€ – — “quoted” ‘single’ é ß Œ (x) \\ end"), std::string::npos) << text;
  for (const char* absent : {"Ε", "λ", "К", "и", "中", "😀"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST(ExportPdf, EmptyInputGivesOneEmptyA4Page) {
  // The last input does give two blocks, a heading and a paragraph, but both are empty once their
  // marks are gone and so draw nothing.
  for (const char* markdown : {"", "\n\n", "# **\n\n```\n"}) {
    ScratchDir dir;
    const std::string path = dir.file("doc.pdf");
    ASSERT_TRUE(export_pdf(markdown, path).ok());
    expect_qpdf_check_passes(path);
    const std::string info = pdfinfo(path);
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_TRUE(testing::read_pdf_words(path).empty());
    const auto pages = testing::read_page_layers(path);
    // Even a page without text needs its layer, and read_page_layers also checks that the content
    // opens with the layer's mark.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].layer_name, "Layer 1");
  }
}

TEST(ExportPdf, Failures) {
  ScratchDir dir;
  EXPECT_EQ(export_pdf("text", dir.file("missing/doc.pdf")).error(),
            "cannot create file: No such file or directory");
  // A device is refused before it is opened; a full disk is the size-limit test's case.
  EXPECT_EQ(export_pdf("text", "/dev/full").error(), "cannot create file: not a regular file");

  // A font failure comes before the file is touched.
  const std::string existing = dir.file("existing.pdf");
  testing::write_file(existing, "keep me");
  const auto failed =
      export_pdf_with_fonts("text", existing, PdfFontNames{"Times-Roman", "Times-Bolder"});
  EXPECT_EQ(failed.error(), "font load failed: unknown standard font: Times-Bolder");
  EXPECT_EQ(testing::read_file(existing), "keep me");
}

TEST(ExportPdf, ReplacesAnExistingFileWithTheUmaskApplied) {
  ScratchDir dir;
  const std::string path = dir.file("doc.pdf");
  // The old file is made long so that bytes left behind it would follow the short new document.
  testing::write_file(path, std::string(100000, 'x'));
  ASSERT_TRUE(export_pdf("short", path).ok());
  expect_qpdf_check_passes(path);

  const std::string fresh = dir.file("fresh.pdf");
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  const mode_t previous = ::umask(027);
  const auto status = export_pdf("text", fresh);
  ::umask(previous);
  ASSERT_TRUE(status.ok());
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  // 0666 without the bits of 027 is 0640. A mode of 0600 kept from a private temporary file would
  // fail here.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace tavro::exporting
