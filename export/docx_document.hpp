#pragma once

// The content of a DOCX file as the export builds it: paragraphs of text
// runs that carry only bold and a size.

#include <string>
#include <vector>

namespace tavro::exporting {

struct DocxRun {
  std::string text;
  bool bold = false;
  unsigned size_half_points = 0;  // 0 leaves the size to the defaults
};

struct DocxParagraph {
  std::vector<DocxRun> runs;
};

struct DocxDocument {
  std::vector<DocxParagraph> paragraphs;
};

}  // namespace tavro::exporting
