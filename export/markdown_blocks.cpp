#include "export/markdown_blocks.hpp"

#include <algorithm>

#include "export/unicode_text.hpp"

namespace tavro::exporting {

namespace {

void append_stripped(std::string& out, std::string_view text) {
  // Backtick removal cannot create a pair that the first step would have seen,
  // so both steps fit into one scan: "*`*" keeps its two stars. The next star
  // and the next backtick are each looked up once, with a fast byte search.
  auto next = [&text](char c, std::size_t from) {
    const std::size_t at = text.find(c, from);
    return at == std::string_view::npos ? text.size() : at;
  };
  std::size_t star = next('*', 0);
  std::size_t backtick = next('`', 0);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t mark = std::min(star, backtick);
    out.append(text, pos, mark - pos);
    if (mark == text.size()) break;
    if (mark == backtick) {
      pos = mark + 1;
    } else if (mark + 1 < text.size() && text[mark + 1] == '*') {
      pos = mark + 2;
    } else {
      out += '*';
      pos = mark + 1;
    }
    if (star < pos) star = next('*', pos);
    if (backtick < pos) backtick = next('`', pos);
  }
}

using BlockSink = std::function<void(BlockKind, std::string_view)>;

// The paragraph being collected: its lines joined as they arrive, in a buffer
// that keeps its room from one paragraph to the next.
struct PendingParagraph {
  std::string text;
  bool has_lines = false;

  void add_line(std::string_view line) {
    // A line emptied by stripping still counts, and so adds its separator.
    if (has_lines) text += ' ';
    append_stripped(text, line);
    has_lines = true;
  }

  void flush_into(const BlockSink& emit) {
    if (!has_lines) return;
    emit(BlockKind::Paragraph, text);
    text.clear();
    has_lines = false;
  }
};

struct BlockParser {
  const BlockSink& emit;
  PendingParagraph pending;
  std::string heading;

  void add_heading(BlockKind kind, std::string_view rest) {
    pending.flush_into(emit);
    heading.clear();
    append_stripped(heading, trim_white_space(rest));
    emit(kind, heading);
  }

  void add_line(std::string_view raw_line) {
    const std::string_view line = trim_white_space(raw_line);
    if (line.empty()) {
      pending.flush_into(emit);
      return;
    }
    // The markers are tested on bytes: "#\tword" and "#\u00A0word" are paragraph text.
    if (line.starts_with("## ")) {
      add_heading(BlockKind::Heading2, line.substr(3));
    } else if (line.starts_with("# ")) {
      add_heading(BlockKind::Heading1, line.substr(2));
    } else {
      pending.add_line(line);
    }
  }
};

}  // namespace

void for_each_markdown_block(std::string_view markdown, const BlockSink& emit) {
  BlockParser parser{emit, {}, {}};
  std::size_t start = 0;
  while (start < markdown.size()) {
    std::size_t end = markdown.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? markdown.size() : end + 1;
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(start, end - start);
    if (next != end && line.ends_with('\r')) line.remove_suffix(1);
    parser.add_line(line);
    start = next;
  }
  parser.pending.flush_into(emit);
}

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view markdown) {
  std::vector<MarkdownBlock> blocks;
  for_each_markdown_block(markdown, [&blocks](BlockKind kind, std::string_view text) {
    blocks.push_back({kind, std::string(text)});
  });
  return blocks;
}

std::string strip_inline_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_stripped(out, text);
  return out;
}

}  // namespace tavro::exporting
