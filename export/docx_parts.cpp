/*
 * Holds the XML of a minimal WordprocessingML package and builds its body. The fixed parts are
 * string constants handed out as a table of views, while docx_document_xml writes the body by
 * appending to one string: declaration, opening tags, one w:p per paragraph with its runs, then
 * the page set-up. The parts refer to each other by name, so a renamed or added part must be
 * changed in the content types and relationships as well.
 */
#include "export/docx_parts.hpp"

#include <array>

#include "export/xml_text.hpp"

namespace tavro::exporting {

namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The two defaults go by file extension; the overrides give the body, styles and settings their
// own types. Without its override a part would count as plain application/xml.
constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>";

// Readers find the body through this relationship, so its target must match the name under which
// the body is packed.
constexpr std::string_view kPackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// Targets are relative to the folder of the part they belong to, so "styles.xml" means
// word/styles.xml.
constexpr std::string_view kDocumentRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
    "Target=\"settings.xml\"/>"
    "</Relationships>";

// Defaults only: the export sets no styles of its own.
constexpr std::string_view kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault>"
    "<w:pPrDefault><w:pPr/></w:pPrDefault></w:docDefaults>"
    "</w:styles>";

// The tab stop is in twentieths of a point: 840 is 42 pt.
constexpr std::string_view kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:zoom w:percent=\"100\"/>"
    "<w:defaultTabStop w:val=\"840\"/>"
    "</w:settings>";

// Lengths in twentieths of a point: A4 portrait, one column.
constexpr std::string_view kSectionProperties =
    "<w:sectPr>"
    "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1985\" w:right=\"1701\" w:bottom=\"1701\" w:left=\"1701\" "
    "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
    "<w:cols w:space=\"425\" w:num=\"1\"/>"
    "</w:sectPr>";

// The views point at string literals, so the span handed out stays valid for the whole run of the
// program.
constexpr std::array<DocxFixedPart, 5> kFixedParts{{
    {"[Content_Types].xml", kContentTypes},
    {"_rels/.rels", kPackageRelationships},
    {"word/_rels/document.xml.rels", kDocumentRelationships},
    {"word/styles.xml", kStyles},
    {"word/settings.xml", kSettings},
}};

// A run that is neither bold nor sized gets no w:rPr at all. Bold with size 32 gives w:b, w:bCs,
// then w:sz and w:szCs, both with the value 32.
void append_run(std::string& out, const DocxRun& run) {
  out += "<w:r>";
  if (run.bold || run.size_half_points != 0) {
    // The schema fixes this order: bold before size, each with its
    // complex-script twin.
    out += "<w:rPr>";
    if (run.bold) out += "<w:b/><w:bCs/>";
    if (run.size_half_points != 0) {
      const std::string size = std::to_string(run.size_half_points);
      out += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>";
    }
    out += "</w:rPr>";
  }
  // Without xml:space a reader may drop spaces at either end of the text.
  out += "<w:t xml:space=\"preserve\">";
  append_xml_text(out, run.text);
  out += "</w:t></w:r>";
}

}  // namespace

std::string docx_document_xml(const DocxDocument& document) {
  // Reserved once: the body is about as long as the text, and growing a string
  // of many megabytes step by step costs more than building it.
  std::size_t size = kXmlDeclaration.size() + kSectionProperties.size() + 512;
  for (const DocxParagraph& paragraph : document.paragraphs) {
    // The 128 covers the tags around a run: a bold one with a two-digit size, alone in its
    // paragraph, takes 121 characters. This is an estimate, and a longer result just makes the
    // string grow.
    for (const DocxRun& run : paragraph.runs) size += run.text.size() + 128;
  }
  std::string out;
  out.reserve(size);
  out += kXmlDeclaration;
  out +=
      "<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<w:body>";
  for (const DocxParagraph& paragraph : document.paragraphs) {
    out += "<w:p>";
    for (const DocxRun& run : paragraph.runs) append_run(out, run);
    out += "</w:p>";
  }
  // The schema wants the section properties as the last child of w:body, after all paragraphs.
  out += kSectionProperties;
  out += "</w:body></w:document>";
  return out;
}

std::span<const DocxFixedPart> docx_fixed_parts() {
  return kFixedParts;
}

}  // namespace tavro::exporting
