#pragma once

// Where every line of an exported PDF goes: A4 pages, a greedy line breaker
// by character estimate, positions in millimetres held in 32-bit floats.

#include <cstddef>
#include <functional>
#include <string_view>

#include "export/markdown_blocks.hpp"

namespace tavro::exporting {

inline constexpr float kPageWidthMm = 210.0f;
inline constexpr float kPageHeightMm = 297.0f;
inline constexpr float kPageTopMm = 277.0f;
inline constexpr float kLeftMm = 20.0f;
inline constexpr float kBottomMm = 20.0f;

enum class PdfFontChoice { Regular, Bold };

struct PdfBlockStyle {
  PdfFontChoice font;
  float size_pt;
  float space_before_mm;
  float line_height_mm;
  std::size_t chars_per_line;
};

PdfBlockStyle pdf_block_style(BlockKind kind);

struct PlacedLine {
  std::size_t page;  // 0 is the first page
  float y_mm;        // baseline, upward from the lower page edge
  BlockKind kind;
  std::string_view text;  // lasts for the call that hands the line over
};

// A line of height `line_height_mm` whose space starts at `y_mm` goes on a new
// page when its baseline would fall below the bottom limit.
bool starts_new_page(float y_mm, float line_height_mm);

using PlacedLineSink = std::function<void(const PlacedLine&)>;

// Places the blocks of one document in order, keeping the position between them.
class PdfLinePlacer {
 public:
  PdfLinePlacer();
  // Hands over every line of the block in order; an empty block places nothing.
  void place(BlockKind kind, std::string_view text, const PlacedLineSink& emit);
  std::size_t page_count() const { return m_page + 1; }

 private:
  PdfBlockStyle m_styles[3];  // by BlockKind
  std::size_t m_page = 0;
  float m_y;
};

}  // namespace tavro::exporting
