#include "export/docx_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/export/tool_run.hpp"

namespace tavro::exporting {
namespace {

using nlohmann::json;
using testing::ScratchDir;

// Debian's python3-docx belongs to the system interpreter, not to whatever
// python3 comes first on PATH.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Returns the script's report, or an empty object after recording a failure. ASSERT macros cannot
// be used in a function that returns a value, so failures are recorded with ADD_FAILURE and EXPECT
// and followed by an explicit return.
json read_with_python_docx(const std::string& path) {
  if (testing::find_tool(kSystemPython).empty()) {
    ADD_FAILURE() << kSystemPython << " is missing (Debian: python3-docx)";
    return json::object();
  }
  const auto result = testing::run_tool(
      {kSystemPython, std::string(TAVRO_EXPORT_FIXTURES) + "/docx_report.py", path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Output of a failed run may not be JSON, and parse() would throw on it.
  if (result.exit_code != 0) return json::object();
  return json::parse(result.out);
}

// at() throws when the key is missing, so the empty object of a failed read fails the test instead
// of passing as a document without text.
std::vector<std::string> paragraph_texts(const json& report) {
  std::vector<std::string> texts;
  for (const json& paragraph : report.at("paragraphs")) texts.push_back(paragraph.at("text"));
  return texts;
}

TEST(ExportDocx, ParagraphsRunsAndPageSetupAsPythonDocxReadsThem) {
  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  // "first" and "second" are consecutive lines, so they must come back as one paragraph joined by
  // a space; the bold markers inside the heading must vanish without splitting its run.
  ASSERT_TRUE(export_docx("# Main **title**\nfirst\nsecond\n\n## Section\n", path).ok());
  const json report = read_with_python_docx(path);
  ASSERT_TRUE(report.contains("paragraphs"));
  EXPECT_TRUE(report.at("bad_member").is_null()) << report.at("bad_member");

  struct Expected {
    const char* text;
    bool bold;
    int size;
  };
  // Sizes are in half-points: 32 is 16 pt, 22 is 11 pt and 26 is 13 pt.
  const Expected expected[] = {
      {"Main title", true, 32}, {"first second", false, 22}, {"Section", true, 26}};
  const json& paragraphs = report.at("paragraphs");
  // Stops here on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(paragraphs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& paragraph = paragraphs.at(i);
    EXPECT_EQ(paragraph.at("text"), expected[i].text);
    EXPECT_TRUE(paragraph.at("style").is_null());
    EXPECT_TRUE(paragraph.at("alignment").is_null());
    ASSERT_EQ(paragraph.at("runs").size(), 1u);
    const json& run = paragraph.at("runs").at(0);
    // Comparing with true makes a null count as not bold, so an unset property and an explicit
    // false are both accepted for body text.
    EXPECT_EQ(run.at("bold") == true, expected[i].bold) << expected[i].text;
    EXPECT_EQ(run.at("bold_cs") == "true", expected[i].bold) << expected[i].text;
    EXPECT_EQ(run.at("size_half_points"), expected[i].size);
    EXPECT_EQ(run.at("size_cs_half_points"), expected[i].size);
    EXPECT_TRUE(run.at("font_name").is_null());
  }

  // Lengths are in twentieths of a point: 11906 by 16838 is A4, and 1701 is about 30 mm. The whole
  // object is compared, so a missing or additional key fails as well, while key order does not
  // matter.
  const json expected_page = {{"width", 11906}, {"height", 16838}, {"orientation", 0},
                              {"top", 1985},    {"right", 1701},   {"bottom", 1701},
                              {"left", 1701},   {"header", 851},   {"footer", 992},
                              {"gutter", 0},    {"columns", 1},    {"column_space", 425}};
  EXPECT_EQ(report.at("page"), expected_page);
  EXPECT_EQ(report.at("default_tab_stop"), 840);
  EXPECT_EQ(report.at("zoom_percent"), 100);
}

TEST(ExportDocx, TextComesThroughWhole) {
  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  // The lone fence contributes an empty line, and joining "before", "" and "after" with spaces
  // leaves two blanks. The last line is a heading with nothing but markers, so no fourth paragraph
  // is expected.
  const std::string markdown =
      "two  spaces and <tags> & \"quotes\" 'here'\n\n"
      "Ελληνικά Кириллица 中文 😀\n\n"
      "before\n```\nafter\n\n"
      "# **\n";
  ASSERT_TRUE(export_docx(markdown, path).ok());
  const std::vector<std::string> expected = {"two  spaces and <tags> & \"quotes\" 'here'",
                                             "Ελληνικά Кириллица 中文 😀", "before  after"};
  EXPECT_EQ(paragraph_texts(read_with_python_docx(path)), expected);
}

// An XML parser turns a raw carriage return into a newline, so the exporter has to write it in a
// form that survives parsing. It also must not count as a line end in the Markdown.
TEST(ExportDocx, CarriageReturnInsideALineIsReadBack) {
  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  ASSERT_TRUE(export_docx("one\rtwo\r\rthree\n\n## head\rline\n", path).ok());
  const std::vector<std::string> expected = {"one\rtwo\r\rthree", "head\rline"};
  EXPECT_EQ(paragraph_texts(read_with_python_docx(path)), expected);
}

TEST(ExportDocx, CharactersXmlForbidsAreLeftOut) {
  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  // Form feed and vertical tab stay inside a line of the Markdown subset; a
  // malformed byte becomes U+FFFD.
  ASSERT_TRUE(export_docx("page\fbreak\vhere\x01!\n\nbad \xC3 byte", path).ok());
  // The forbidden characters go without a space in their place, so "page", "break" and "here" run
  // together.
  const std::vector<std::string> expected = {"pagebreakhere!", "bad \uFFFD byte"};
  EXPECT_EQ(paragraph_texts(read_with_python_docx(path)), expected);
}

TEST(ExportDocx, EmptyInputGivesADocumentWithoutParagraphs) {
  // No text at all, blank lines only, and lines that consist of markup only.
  for (const char* markdown : {"", "\n\n", "# **\n\n```\n"}) {
    ScratchDir dir;
    const std::string path = dir.file("doc.docx");
    ASSERT_TRUE(export_docx(markdown, path).ok());
    const json report = read_with_python_docx(path);
    // Tells a document that really has no paragraphs from the empty object of a failed read.
    ASSERT_TRUE(report.contains("paragraphs")) << markdown;
    EXPECT_TRUE(report.at("paragraphs").empty()) << markdown;
  }
}

TEST(ExportDocx, LibreOfficeConvertsItToPdf) {
  const std::string soffice = testing::find_tool("soffice");
  ASSERT_FALSE(soffice.empty()) << "soffice not found on PATH (Debian: libreoffice-writer-nogui)";
  const std::string pdftotext = testing::find_tool("pdftotext");
  ASSERT_FALSE(pdftotext.empty()) << "pdftotext not found on PATH (Debian: poppler-utils)";

  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  ASSERT_TRUE(
      export_docx("# Heading\nSome <text> & more\n\n## Ελληνικά Кириллица 中文\n", path).ok());
  // A profile of its own, so no other LibreOffice instance gets the job.
  const auto result =
      testing::run_tool({soffice, "-env:UserInstallation=file://" + dir.file("profile"),
                         "--headless", "--convert-to", "pdf", "--outdir", dir.file("out"), path},
                        std::chrono::seconds(180));
  // Checked before the exit code, which says nothing about the conversion if the run was cut
  // short.
  ASSERT_FALSE(result.timed_out) << "LibreOffice did not finish in time";
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // LibreOffice answers 0 even when it cannot load a file; it says so instead.
  EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
  // LibreOffice names the result after the input, so doc.docx becomes doc.pdf in the output
  // directory.
  const std::string pdf = dir.file("out/doc.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf)) << result.out << result.err;

  // "-" sends the text to stdout, and the explicit encoding keeps the comparison independent of
  // the locale.
  const auto text = testing::run_tool({pdftotext, "-enc", "UTF-8", pdf, "-"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("Heading"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Some <text> & more"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Ελληνικά Кириллица 中文"), std::string::npos) << text.out;

  // pdfinfo adds the paper's name to the page size, which confirms the page dimensions through a
  // second reader.
  const auto info = testing::run_tool({testing::find_tool("pdfinfo"), pdf});
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
}

TEST(ExportDocx, Failures) {
  ScratchDir dir;
  EXPECT_EQ(export_docx("text", dir.file("missing/doc.docx")).error(),
            "cannot create file: No such file or directory");
  // A device is refused before it is opened; a full disk is the size-limit test's case.
  EXPECT_EQ(export_docx("text", "/dev/full").error(), "cannot create file: not a regular file");
}

TEST(ExportDocx, ReplacesAnExistingFileWithTheUmaskApplied) {
  ScratchDir dir;
  const std::string path = dir.file("doc.docx");
  // Far longer than the new document, so old bytes left behind the new content would spoil the
  // archive, whose directory is looked up from the end of the file.
  testing::write_file(path, std::string(100000, 'x'));
  ASSERT_TRUE(export_docx("short", path).ok());
  EXPECT_EQ(paragraph_texts(read_with_python_docx(path)), std::vector<std::string>{"short"});

  const std::string fresh = dir.file("fresh.docx");
  // A new file asked for with 0666 under umask 027 ends up as 0640. The umask belongs to the whole
  // process, so it is restored before any assertion can leave the test.
  const mode_t previous = ::umask(027);
  const auto status = export_docx("text", fresh);
  ::umask(previous);
  ASSERT_TRUE(status.ok());
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace tavro::exporting
