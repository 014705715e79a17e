#include "export/wrap_words.hpp"

#include <array>

#include "export/unicode_text.hpp"

namespace tavro::exporting {

std::vector<std::string> wrap_words(std::string_view text, std::size_t max_chars) {
  std::vector<std::string> lines;
  for_each_wrapped_line(text, max_chars,
                        [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

namespace {

// ASCII bytes that are characters of a word: printable but the space.
constexpr std::array<bool, 256> kAsciiWordByte = [] {
  std::array<bool, 256> word{};
  for (int c = 0x21; c < 0x80; ++c) word[c] = true;
  return word;
}();

// The line being filled. While its words stand one space apart in the text it
// is a view of the text; other white space between them makes it a copy.
class LineBuilder {
 public:
  explicit LineBuilder(std::string_view text) : m_text(text) {}

  bool empty() const { return m_chars == 0; }
  std::size_t chars() const { return m_chars; }
  std::string_view view() const {
    return m_copied ? std::string_view(m_copy) : m_text.substr(m_begin, m_end - m_begin);
  }

  void start(std::size_t begin, std::size_t end, std::size_t chars) {
    m_begin = begin;
    m_end = end;
    m_chars = chars;
    m_copied = false;
  }

  void append(std::size_t begin, std::size_t end, std::size_t chars) {
    m_chars += 1 + chars;
    if (!m_copied && begin == m_end + 1 && m_text[m_end] == ' ') {
      m_end = end;
      return;
    }
    append_copy(begin, end);
  }

 private:
  void append_copy(std::size_t begin, std::size_t end) {
    if (!m_copied) {
      m_copy.assign(m_text, m_begin, m_end - m_begin);
      m_copied = true;
    }
    m_copy += ' ';
    m_copy.append(m_text, begin, end - begin);
  }

  std::string_view m_text;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  std::size_t m_chars = 0;
  bool m_copied = false;
  std::string m_copy;
};

}  // namespace

void for_each_wrapped_line(std::string_view text, std::size_t max_chars,
                           const std::function<void(std::string_view)>& emit) {
  LineBuilder line(text);
  auto add_word = [&](std::size_t begin, std::size_t end, std::size_t chars) {
    if (line.empty()) {
      line.start(begin, end, chars);
    } else if (line.chars() + 1 + chars <= max_chars) {
      line.append(begin, end, chars);
    } else {
      emit(line.view());
      line.start(begin, end, chars);
    }
  };

  std::size_t word_start = 0;
  std::size_t word_chars = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Most text is ASCII words: their letters need no decoding.
    const std::size_t run = pos;
    while (pos < text.size() && kAsciiWordByte[static_cast<unsigned char>(text[pos])]) ++pos;
    word_chars += pos - run;
    if (pos == text.size()) break;
    // The plain space needs no decoding either.
    const auto [code_point, length] =
        text[pos] == ' ' ? DecodedCodePoint{U' ', 1} : decode_utf8(text, pos);
    if (code_point == U' ' || is_white_space(code_point)) {
      if (word_chars > 0) add_word(word_start, pos, word_chars);
      word_chars = 0;
      word_start = pos + length;
    } else {
      ++word_chars;
    }
    pos += length;
  }
  if (word_chars > 0) add_word(word_start, text.size(), word_chars);
  if (!line.empty()) emit(line.view());
}

}  // namespace tavro::exporting
