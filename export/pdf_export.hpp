#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::exporting {

// The body of the command `export_pdf`: the Markdown subset set on A4 pages in
// Times and written to `path` (used as given). Fails with "font load failed: ",
// "cannot create file: " or "pdf save failed: " and the underlying text.
Status export_pdf(std::string_view markdown, const std::string& path);

// The standard fonts by name; only a caller that needs a font to fail picks others.
struct PdfFontNames {
  std::string_view regular = "Times-Roman";
  std::string_view bold = "Times-Bold";
};

Status export_pdf_with_fonts(std::string_view markdown, const std::string& path,
                             const PdfFontNames& fonts);

}  // namespace tavro::exporting
