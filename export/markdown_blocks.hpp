#pragma once

// The Markdown subset that both document writers read: "# " main headings,
// "## " section headings and paragraphs; all other mark-up stays literal text.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::exporting {

enum class BlockKind : std::uint8_t { Paragraph = 0, Heading1 = 1, Heading2 = 2 };

struct MarkdownBlock {
  BlockKind kind;
  std::string text;  // never holds a line feed; may be empty

  bool operator==(const MarkdownBlock&) const = default;
};

// Never fails; any bytes are accepted.
std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view markdown);

// The same blocks handed over one by one as each is complete (the text lasts
// for the call), so that a writer sets a block while it is still in the cache
// and a long document needs no list of blocks.
void for_each_markdown_block(std::string_view markdown,
                             const std::function<void(BlockKind, std::string_view)>& emit);

// Drops "**" pairs (left to right, without overlap), then every backtick.
std::string strip_inline_markup(std::string_view text);

}  // namespace tavro::exporting
