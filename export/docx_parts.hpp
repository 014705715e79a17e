#pragma once

// The parts of a WordprocessingML package: the body from the document, the
// rest fixed (A4 portrait page set-up, zoom and tab stop in the settings).

#include <span>
#include <string>
#include <string_view>

#include "export/docx_document.hpp"

namespace tavro::exporting {

std::string docx_document_xml(const DocxDocument& document);

struct DocxFixedPart {
  std::string_view name;
  std::string_view xml;
};

// Content types, relationships, styles and settings, in package order; the
// body goes in as "word/document.xml".
std::span<const DocxFixedPart> docx_fixed_parts();

}  // namespace tavro::exporting
