#include "export/pdf_layout.hpp"

#include <cmath>

#include "export/wrap_words.hpp"

namespace tavro::exporting {

namespace {

constexpr float kMmPerPoint = 0.3527778f;
constexpr float kLineHeightFactor = 1.3f;
constexpr float kMeanCharWidth = 0.5f;
constexpr float kEstimateWidthMm = 170.0f;
constexpr std::size_t kFewestCharsPerLine = 10;

PdfBlockStyle style_of(PdfFontChoice font, float size_pt, float space_before_mm) {
  // The operations stay in this order and in 32-bit floats: the page test
  // compares exact values.
  const float line_height = size_pt * kLineHeightFactor * kMmPerPoint;
  const float chars = std::floor(kEstimateWidthMm / (size_pt * kMeanCharWidth * kMmPerPoint));
  std::size_t chars_per_line = static_cast<std::size_t>(chars);
  if (chars_per_line < kFewestCharsPerLine) chars_per_line = kFewestCharsPerLine;
  return {font, size_pt, space_before_mm, line_height, chars_per_line};
}

}  // namespace

PdfBlockStyle pdf_block_style(BlockKind kind) {
  switch (kind) {
    case BlockKind::Heading1:
      return style_of(PdfFontChoice::Bold, 18.0f, 6.0f);
    case BlockKind::Heading2:
      return style_of(PdfFontChoice::Bold, 14.0f, 4.0f);
    case BlockKind::Paragraph:
      break;
  }
  return style_of(PdfFontChoice::Regular, 11.0f, 2.0f);
}

bool starts_new_page(float y_mm, float line_height_mm) {
  return y_mm < line_height_mm + kBottomMm;
}

PdfLinePlacer::PdfLinePlacer()
    : m_styles{pdf_block_style(BlockKind::Paragraph), pdf_block_style(BlockKind::Heading1),
               pdf_block_style(BlockKind::Heading2)},
      m_y(kPageTopMm) {}

void PdfLinePlacer::place(BlockKind kind, std::string_view text, const PlacedLineSink& emit) {
  if (text.empty()) return;
  const PdfBlockStyle& style = m_styles[static_cast<std::size_t>(kind)];
  // The space before is taken ahead of the page test, so a block that opens
  // a page does not repeat it there.
  m_y = m_y - style.space_before_mm;
  for_each_wrapped_line(text, style.chars_per_line, [&](std::string_view line) {
    if (starts_new_page(m_y, style.line_height_mm)) {
      ++m_page;
      m_y = kPageTopMm;
    }
    m_y = m_y - style.line_height_mm;
    emit({m_page, m_y, kind, line});
  });
}

}  // namespace tavro::exporting
