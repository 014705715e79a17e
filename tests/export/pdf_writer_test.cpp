#include "export/pdf_writer.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "export/byte_sink.hpp"
#include "export/output_file.hpp"
#include "tests/export/pdf_reading.hpp"
#include "tests/export/tool_run.hpp"

namespace tavro::exporting {
namespace {

// Fails its Nth write with a text naming it and counts the writes it was asked for.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(int fail_at) : m_fail_at(fail_at) {}
  Status write(std::string_view) override {
    if (++m_writes == m_fail_at) return make_error("write " + std::to_string(m_writes) + " failed");
    return Ok{};
  }
  int writes() const { return m_writes; }

 private:
  int m_fail_at;
  int m_writes = 0;
};

TEST(PdfWriter, SaveStopsAtTheFirstFailedWriteAndReportsIt) {
  PdfNewDocument created = PdfDocument::create("t", 210, 297, "Layer 1");
  const auto font = created.document.add_standard_font("Times-Roman");
  ASSERT_TRUE(font.ok());
  created.document.write_text(created.layer, "one", 12, 10, 280, *font);
  created.document.add_page(210, 297, "Layer 2");

  FailingSink whole(0);
  ASSERT_TRUE(created.document.save(whole).ok());
  ASSERT_GT(whole.writes(), 2);
  for (int fail_at = 1; fail_at <= whole.writes(); ++fail_at) {
    SCOPED_TRACE(fail_at);
    FailingSink sink(fail_at);
    Status saved = created.document.save(sink);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "write " + std::to_string(fail_at) + " failed");
    EXPECT_EQ(sink.writes(), fail_at) << "nothing is written after a failure";
  }
}

TEST(PdfWriter, OnlyLatinStandardFontsAreKnown) {
  PdfNewDocument created = PdfDocument::create("t", 210, 297, "Layer 1");
  EXPECT_TRUE(created.document.add_standard_font("Helvetica-BoldOblique").ok());
  // Names match exactly, case included, so times-roman is refused; the empty name gives the
  // message with nothing after the colon and space.
  for (const char* name : {"Symbol", "ZapfDingbats", "times-roman", "Arial", ""}) {
    const auto font = created.document.add_standard_font(name);
    ASSERT_FALSE(font.ok()) << name;
    EXPECT_EQ(font.error(), std::string("unknown standard font: ") + name);
  }
}

TEST(PdfWriter, NamesOutsideAsciiAndSpecialCharactersSurviveReaders) {
  testing::ScratchDir dir;
  const std::string path = dir.file("names.pdf");
  PdfNewDocument created = PdfDocument::create("Ελληνικά (and) \\ “more”", 100, 150, "Σελίδα");
  PdfDocument& document = created.document;
  const auto font = document.add_standard_font("Courier");
  ASSERT_TRUE(font.ok());
  document.write_text(created.layer, "(paren) back\\slash", 10, 10, 100, *font);
  const auto second = document.add_page(100, 150, "Layer (2)");
  document.write_text(second.layer, "second", 10, 10, 100, *font);
  auto file = OutputFile::create(path);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(document.save(*file).ok());
  ASSERT_TRUE(file->finish().ok());

  const auto info = testing::run_tool({testing::find_tool("pdfinfo"), path});
  EXPECT_NE(info.out.find("Title:           Ελληνικά (and) \\ “more”\n"), std::string::npos)
      << info.out;
  // Sizes go in as millimetres and are reported in points: 100 * 72 / 25.4 = 283.465 and 150 * 72
  // / 25.4 = 425.197.
  EXPECT_NE(info.out.find("Page size:       283.465 x 425.197 pts"), std::string::npos) << info.out;
  const auto pages = testing::read_page_layers(path);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].layer_name, "Σελίδα");
  EXPECT_EQ(pages[1].layer_name, "Layer (2)");
  const auto lines = testing::group_lines(testing::read_pdf_words(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "(paren) back\\slash");
  EXPECT_EQ(lines[1].text, "second");
  // Pages count from 0 here, so 1 is the second page.
  EXPECT_EQ(lines[1].page, 1u);
}

}  // namespace
}  // namespace tavro::exporting
