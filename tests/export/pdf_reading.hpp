#pragma once

// What poppler and qpdf read from a PDF file, in the terms the tests check.

#include <cstddef>
#include <string>
#include <vector>

namespace tavro::exporting::testing {

struct PdfWord {
  std::size_t page;  // 0 is the first page
  std::string text;
  double left_mm;      // where the word starts, from the left page edge
  double baseline_mm;  // upward from the lower page edge
  double font_size_pt;
};

// The words of `pdftotext -bbox`. Poppler boxes a word of a standard Times
// font from the ascender (0.683 em) to the descender (0.217 em) around its
// baseline, so the box gives back both the baseline and the size.
std::vector<PdfWord> read_pdf_words(const std::string& pdf_path);

struct PdfLine {
  std::size_t page;
  double baseline_mm;
  std::string text;  // words joined by single spaces
};

// Words grouped by page and baseline, in reading order.
std::vector<PdfLine> group_lines(const std::vector<PdfWord>& words);

struct PdfPageLayer {
  std::string layer_name;  // the optional-content group the page's text is marked with
  std::string content;     // the page's content stream, as qpdf decodes it
};

// Pages in order, read with `qpdf --json` and `qpdf --show-object`.
std::vector<PdfPageLayer> read_page_layers(const std::string& pdf_path);

}  // namespace tavro::exporting::testing
