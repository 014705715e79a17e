/*
 * Sets Markdown as a PDF and saves it. Each parsed block goes to the placer, which breaks it into
 * lines and hands each to write_line with its page and height; write_line adds pages and draws the
 * text. The file is opened after all lines are set.
 */
#include "export/pdf_export.hpp"

#include "export/markdown_blocks.hpp"
#include "export/output_file.hpp"
#include "export/pdf_layout.hpp"
#include "export/pdf_writer.hpp"

namespace tavro::exporting {

Status export_pdf(std::string_view markdown, const std::string& path) {
  return export_pdf_with_fonts(markdown, path, PdfFontNames{});
}

Status export_pdf_with_fonts(std::string_view markdown, const std::string& path,
                             const PdfFontNames& fonts) {
  // The new document comes with its first page, so page 0 draws on this layer.
  PdfNewDocument created =
      PdfDocument::create("Tavro export", kPageWidthMm, kPageHeightMm, "Layer 1");
  PdfDocument& document = created.document;
  PdfLayerHandle layer = created.layer;

  // Fonts come before the file: a font failure must leave `path` untouched.
  const auto regular = document.add_standard_font(fonts.regular);
  if (!regular) return make_error("font load failed: " + regular.error());
  const auto bold = document.add_standard_font(fonts.bold);
  if (!bold) return make_error("font load failed: " + bold.error());

  // Indexed by BlockKind below, so the order must follow the enum's values 0, 1 and 2.
  const PdfBlockStyle styles[] = {pdf_block_style(BlockKind::Paragraph),
                                  pdf_block_style(BlockKind::Heading1),
                                  pdf_block_style(BlockKind::Heading2)};
  std::size_t page = 0;
  const PlacedLineSink write_line = [&](const PlacedLine& line) {
    // The placer moves on by at most one page per line, so adding a single page is enough.
    if (line.page != page) {
      layer = document.add_page(kPageWidthMm, kPageHeightMm, "Layer").layer;
      page = line.page;
    }
    const PdfBlockStyle& style = styles[static_cast<std::size_t>(line.kind)];
    const PdfFontHandle font = style.font == PdfFontChoice::Bold ? *bold : *regular;
    document.write_text(layer, line.text, style.size_pt, kLeftMm, line.y_mm, font);
  };
  // Each block is set as soon as the parser completes it.
  PdfLinePlacer placer;
  for_each_markdown_block(markdown, [&](BlockKind kind, std::string_view text) {
    placer.place(kind, text, write_line);
  });

  OutputFile file = TRY(OutputFile::create(path));
  Status saved = document.save(file);
  // If saving failed, finish is skipped and the destructor removes the new file.
  if (saved) saved = file.finish();
  if (!saved) return make_error("pdf save failed: " + saved.error());
  return Ok{};
}

}  // namespace tavro::exporting
