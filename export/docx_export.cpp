/*
 * Turns Markdown into a DOCX package: each non-empty block becomes a paragraph with one run, and
 * the paragraphs become the body XML, which is zipped with the fixed parts and written out.
 * export_docx collects the paragraphs and opens the file; pack_into does the rest.
 */
#include "export/docx_export.hpp"

#include "export/docx_document.hpp"
#include "export/docx_parts.hpp"
#include "export/markdown_blocks.hpp"
#include "export/output_file.hpp"
#include "export/zip_archive.hpp"

namespace tavro::exporting {

namespace {

// Sizes are in half-points: 32, 26 and 22 give 16, 13 and 11 pt.
DocxRun run_for(BlockKind kind, std::string_view text) {
  switch (kind) {
    case BlockKind::Heading1:
      return {std::string(text), true, 32};
    case BlockKind::Heading2:
      return {std::string(text), true, 26};
    case BlockKind::Paragraph:
      break;
  }
  return {std::string(text), false, 22};
}

Status pack_into(const DocxDocument& document, OutputFile& file) {
  const std::string body = docx_document_xml(document);
  std::vector<ZipEntry> entries;
  for (const DocxFixedPart& part : docx_fixed_parts()) entries.push_back({part.name, part.xml});
  entries.push_back({"word/document.xml", body});
  const auto archive = TRY(build_zip_archive(entries));
  // A failure up to here skips finish; the destructor of the caller's file then removes the new
  // file.
  TRY(file.write(archive));
  return file.finish();
}

}  // namespace

Status export_docx(std::string_view markdown, const std::string& path) {
  DocxDocument document;
  for_each_markdown_block(markdown, [&document](BlockKind kind, std::string_view text) {
    if (!text.empty()) document.paragraphs.push_back({{run_for(kind, text)}});
  });

  // Everything is in memory before the file is opened, so nothing above can touch it.
  OutputFile file = TRY(OutputFile::create(path));
  if (Status packed = pack_into(document, file); !packed) {
    return make_error("docx pack failed: " + packed.error());
  }
  return Ok{};
}

}  // namespace tavro::exporting
