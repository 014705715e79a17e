#include "export/wrap_words.hpp"

#include "export/unicode_text.hpp"

namespace tavro::exporting {

std::vector<std::string> wrap_words(std::string_view text, std::size_t max_chars) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t current_chars = 0;

  auto add_word = [&](std::string_view word, std::size_t word_chars) {
    if (current.empty()) {
      current.assign(word);
      current_chars = word_chars;
    } else if (current_chars + 1 + word_chars <= max_chars) {
      current += ' ';
      current += word;
      current_chars += 1 + word_chars;
    } else {
      lines.push_back(std::move(current));
      current.assign(word);
      current_chars = word_chars;
    }
  };

  std::size_t word_start = 0;
  std::size_t word_chars = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [code_point, length] = decode_utf8(text, pos);
    if (is_white_space(code_point)) {
      if (word_chars > 0) add_word(text.substr(word_start, pos - word_start), word_chars);
      word_chars = 0;
      word_start = pos + length;
    } else {
      ++word_chars;
    }
    pos += length;
  }
  if (word_chars > 0) add_word(text.substr(word_start), word_chars);
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace tavro::exporting
