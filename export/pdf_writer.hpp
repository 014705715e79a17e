#pragma once

// A small PDF writer: pages with one or more named layers (optional-content
// groups), the Latin standard fonts unembedded in WinAnsiEncoding, and text
// placed in millimetres from a page's lower-left corner.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "export/byte_sink.hpp"

namespace tavro::exporting {

struct PdfFontHandle {
  std::size_t index;
};
struct PdfPageHandle {
  std::size_t index;
};
struct PdfLayerHandle {
  std::size_t index;
};

struct PdfNewDocument;

class PdfDocument {
 public:
  static PdfNewDocument create(std::string title, float page_width_mm, float page_height_mm,
                               std::string layer_name);

  // Only the standard fonts for Latin text; an unknown name is an error.
  Result<PdfFontHandle> add_standard_font(std::string_view name);

  struct NewPage;
  NewPage add_page(float width_mm, float height_mm, std::string layer_name);

  // One text object on the layer with its baseline starting at (x, y). A
  // character that WinAnsiEncoding does not hold is left out.
  void write_text(PdfLayerHandle layer, std::string_view utf8_text, float size_pt, float x_mm,
                  float y_mm, PdfFontHandle font);

  std::size_t page_count() const { return m_pages.size(); }

  // The whole file; the error is the sink's.
  Status save(ByteSink& sink) const;

 private:
  explicit PdfDocument(std::string title) : m_title(std::move(title)) {}

  struct Page {
    float width_mm;
    float height_mm;
    std::size_t layer;  // every page has one
  };
  struct Layer {
    std::string name;
    std::string content;
    // The font in the text state: it outlives a text object, so a run of lines
    // in one font sets it once.
    std::size_t font = SIZE_MAX;
    float size_pt = 0;
  };

  // Lines of a document mostly share their x; its text is kept for the next one.
  float m_last_x_mm = -1;
  std::string m_last_x_text;

  std::string m_title;
  std::vector<std::string> m_fonts;  // standard names, by handle
  std::vector<Page> m_pages;
  std::vector<Layer> m_layers;
};

struct PdfDocument::NewPage {
  PdfPageHandle page;
  PdfLayerHandle layer;
};

struct PdfNewDocument {
  PdfDocument document;
  PdfPageHandle page;
  PdfLayerHandle layer;
};

}  // namespace tavro::exporting
