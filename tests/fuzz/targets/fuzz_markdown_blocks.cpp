// Any bytes as the Markdown of an export.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "export/markdown_blocks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::exporting;
  std::string_view markdown(reinterpret_cast<const char*>(data), size);
  std::vector<MarkdownBlock> blocks = parse_markdown_blocks(markdown);
  std::size_t text_bytes = 0;
  for (const auto& block : blocks) {
    if (block.text.find('\n') != std::string::npos) std::abort();
    text_bytes += block.text.size();
  }
  // Joining adds one space per line at most; nothing else may grow.
  if (text_bytes > 2 * size + 1) std::abort();
  std::vector<MarkdownBlock> streamed;
  for_each_markdown_block(markdown, [&](BlockKind kind, std::string_view text) {
    streamed.push_back({kind, std::string(text)});
  });
  if (streamed != blocks) std::abort();
  return 0;
}
