#include "export/pdf_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tavro::exporting {
namespace {

struct Placed {
  std::size_t page_count = 0;
  std::vector<PlacedLine> lines;  // texts not kept
};

Placed place(const std::vector<MarkdownBlock>& blocks) {
  Placed placed;
  PdfLinePlacer placer;
  for (const MarkdownBlock& block : blocks) {
    placer.place(block.kind, block.text, [&placed](const PlacedLine& line) {
      placed.lines.push_back({line.page, line.y_mm, line.kind, {}});
    });
  }
  placed.page_count = placer.page_count();
  return placed;
}

TEST(PdfBlockStyle, SizesFromTheFormulas) {
  struct Expected {
    BlockKind kind;
    PdfFontChoice font;
    float size;
    float space_before;
    float line_height;
    std::size_t chars;
  };
  const Expected table[] = {
      {BlockKind::Heading1, PdfFontChoice::Bold, 18.0f, 6.0f, 8.255f, 53},
      {BlockKind::Heading2, PdfFontChoice::Bold, 14.0f, 4.0f, 6.4206f, 68},
      {BlockKind::Paragraph, PdfFontChoice::Regular, 11.0f, 2.0f, 5.0447f, 87},
  };
  for (const Expected& e : table) {
    const PdfBlockStyle style = pdf_block_style(e.kind);
    EXPECT_EQ(style.font, e.font);
    EXPECT_EQ(style.size_pt, e.size);
    EXPECT_EQ(style.space_before_mm, e.space_before);
    EXPECT_NEAR(style.line_height_mm, e.line_height, 0.00006f);
    EXPECT_EQ(style.chars_per_line, e.chars);
  }
}

// No Markdown input brings y onto the limit exactly in 32-bit arithmetic (the
// nearest reachable position is 0.00066 mm above it), so the boundary itself
// is checked on the test.
TEST(StartsNewPage, BaselineExactlyOnTheLimitStays) {
  for (const BlockKind kind : {BlockKind::Paragraph, BlockKind::Heading1, BlockKind::Heading2}) {
    const float h = pdf_block_style(kind).line_height_mm;
    const float limit = h + 20.0f;
    EXPECT_FALSE(starts_new_page(limit, h));
    EXPECT_EQ(limit - h, 20.0f);
    EXPECT_TRUE(starts_new_page(std::nextafter(limit, 0.0f), h));
  }
}

TEST(LayoutPdfLines, SpaceBeforeIsNotRepeatedOnANewPage) {
  // 36 one-line paragraphs fill the first page (7.0447 mm each); the 37th
  // opens the second page at 277 - 5.0447 mm.
  std::vector<MarkdownBlock> blocks(37, {BlockKind::Paragraph, "word"});
  const Placed layout = place(blocks);
  ASSERT_EQ(layout.lines.size(), 37u);
  EXPECT_EQ(layout.page_count, 2u);
  EXPECT_EQ(layout.lines[35].page, 0u);
  EXPECT_EQ(layout.lines[36].page, 1u);
  EXPECT_FLOAT_EQ(layout.lines[36].y_mm, 277.0f - 5.0447f);
}

TEST(LayoutPdfLines, EmptyAndBlankBlocks) {
  // An empty block changes nothing; a blank one takes its space and writes no line.
  const Placed layout = place({{BlockKind::Heading1, ""},
                               {BlockKind::Heading1, " \u00A0"},
                               {BlockKind::Paragraph, "text"}});
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout.lines[0].y_mm, 277.0f - 6.0f - 2.0f - 5.0447f);
  EXPECT_EQ(place({}).page_count, 1u);
}

}  // namespace
}  // namespace tavro::exporting
