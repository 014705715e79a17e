#include "extension_server/payload_json_reader.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/json_surrogates.hpp"

namespace tavro::extension_server {

namespace {

// A pointer that also tells the reader how far the parser has read, so shape
// errors can say where they are; the parser itself only reports positions for
// syntax errors.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** furthest) : m_at(at), m_furthest(furthest) {}
  reference operator*() const { return *m_at; }
  TrackingIterator& operator++() {
    *m_furthest = ++m_at;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return m_at == other.m_at; }

 private:
  const char* m_at;
  const char** m_furthest;
};

// The values double as indexes into kMemberNames and m_seen, and an array element at index i is
// member i + 1, so the order here must not change alone.
enum class Member { Ignored, Html, SourceUrl, SourceTitle };

constexpr std::array<const char*, 4> kMemberNames = {"", "html", "source_url", "source_title"};

enum class Root { NotYet, Object, Array };

class PayloadSax {
 public:
  using json = nlohmann::json;

  PayloadSax(const std::string& text, const char** read_to) : m_text(text), m_read_to(read_to) {}

  bool null() { return value("null", nullptr); }
  bool boolean(bool) { return value("boolean", nullptr); }
  bool number_integer(json::number_integer_t) { return value("number", nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return value("number", nullptr); }
  bool number_float(json::number_float_t, const std::string&) { return value("number", nullptr); }
  bool string(std::string& text) { return value("string", &text); }
  bool binary(json::binary_t&) { return value("binary", nullptr); }

  // A nested object is first judged as a value of its parent, before the depth rises, so an object
  // given for `html` fails here while one in an ignored member is passed over.
  bool start_object(std::size_t) {
    if (m_depth == 0) {
      m_root = Root::Object;
    } else if (!value("object", nullptr)) {
      return false;
    }
    ++m_depth;
    return true;
  }

  bool key(std::string& name) {
    if (m_depth != 1) return true;
    // Cleared for each key, or the value of an unknown member would go to the one before it.
    m_member = Member::Ignored;
    for (std::size_t i = 1; i < kMemberNames.size(); ++i)
      if (name == kMemberNames[i]) m_member = static_cast<Member>(i);
    if (m_member == Member::Ignored) return true;
    auto& seen = m_seen[static_cast<std::size_t>(m_member)];
    if (seen) return fail("", std::string("duplicate field `") + name + "`");
    seen = true;
    return true;
  }

  bool end_object() {
    // The depth is back at 0 only for the root; the other two members may be absent.
    if (--m_depth == 0 && !m_seen[static_cast<std::size_t>(Member::Html)])
      return fail("", "missing field `html`");
    return true;
  }

  bool start_array(std::size_t) {
    if (m_depth == 0) {
      m_root = Root::Array;
    } else if (!value("array", nullptr)) {
      return false;
    }
    ++m_depth;
    return true;
  }

  bool end_array() {
    // Catches too few elements, such as 2; a fourth is already refused in value().
    if (--m_depth == 0 && m_index != 3) return fail("", wrong_length(m_index));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    std::string message = error.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (message.starts_with('[')) {
      auto close = message.find("] ");
      if (close != std::string::npos) message.erase(0, close + 2);
    }
    m_error = PayloadError{PayloadErrorKind::Syntax, std::move(message)};
    return false;
  }

  std::optional<PayloadError>& error() { return m_error; }
  ExtractPayload& payload() { return m_payload; }

 private:
  // One value of any kind; only those directly inside the root matter.
  bool value(const char* kind, std::string* text) {
    // Root objects and arrays do not come here, so anything at depth 0 is a bare scalar. `text` is
    // null except for strings.
    if (m_depth == 0)
      return fail("", std::string("invalid type: ") + kind +
                          ", expected an ExtractPayload object or an array of 3 elements");
    if (m_depth > 1) return true;
    Member member = m_member;
    std::string path;
    if (m_root == Root::Array) {
      std::size_t index = m_index++;
      // For a fourth element index is 3, and the message reports length 4 without counting further
      // ones.
      if (index >= 3) return fail("", wrong_length(index + 1));
      member = static_cast<Member>(index + 1);
      path = "[" + std::to_string(index) + "]";
    } else {
      path = kMemberNames[static_cast<std::size_t>(member)];
    }
    switch (member) {
      case Member::Ignored:
        return true;
      case Member::Html:
        if (!text) return fail(path, std::string("invalid type: ") + kind + ", expected a string");
        // The parser's own buffer is moved out, which spares copying a large page.
        m_payload.html = std::move(*text);
        return true;
      case Member::SourceUrl:
      case Member::SourceTitle: {
        auto& slot = member == Member::SourceUrl ? m_payload.source_url : m_payload.source_title;
        if (text) {
          slot = std::move(*text);
          return true;
        }
        if (std::string_view(kind) == "null") {
          slot.reset();
          return true;
        }
        return fail(path, std::string("invalid type: ") + kind + ", expected a string or null");
      }
    }
    return true;
  }

  static std::string wrong_length(std::size_t length) {
    return "invalid length " + std::to_string(length) + ", expected an array of 3 elements";
  }

  bool fail(const std::string& path, std::string what) {
    std::size_t offset = static_cast<std::size_t>(*m_read_to - m_text.data());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
      if (m_text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    std::string message = path.empty() ? std::string() : path + ": ";
    message += what + " at line " + std::to_string(line) + ", column " +
               std::to_string(offset - line_start);
    m_error = PayloadError{PayloadErrorKind::Shape, std::move(message)};
    return false;
  }

  // The caller's text, which must not change or move while parsing, as the read position points
  // into it.
  const std::string& m_text;
  const char** m_read_to;
  std::size_t m_depth = 0;
  Root m_root = Root::NotYet;
  Member m_member = Member::Ignored;
  std::array<bool, 4> m_seen{};
  std::size_t m_index = 0;
  ExtractPayload m_payload;
  std::optional<PayloadError> m_error;
};

// The end of the JSON number at `at`, or `at` when none starts there.
std::size_t number_end(const std::string& text, std::size_t at) {
  auto digits = [&](std::size_t i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i;
  };
  std::size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t integer = digits(i);
  if (integer == i) return at;
  i = integer;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = digits(i + 1);
    if (fraction == i + 1) return at;
    i = fraction;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t exponent = i + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t end = digits(exponent);
    if (end == exponent) return at;
    i = end;
  }
  return i;
}

// The JSON reader stops at a number too large for a double ("number
// overflow"), wherever it stands, while an ignored member is ignored
// whatever its value. Such a number becomes a zero of the same length, so
// every position the reader reports stays where it was; in a member that
// matters it is still a number, and still the wrong type.
void tame_overflowing_numbers(std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    const std::size_t end = number_end(text, i);
    if (end == i) {
      ++i;
      continue;
    }
    // Out of range also takes in numbers too small for a double, which read
    // as zero anyway. Either needs an exponent or over 300 digits: never
    // fewer characters than the "0.0" written in its place.
    const std::size_t start = c == '-' ? i + 1 : i;
    double value = 0;
    if (std::from_chars(text.data() + start, text.data() + end, value).ec ==
        std::errc::result_out_of_range)
      text.replace(start, end - start, "0." + std::string(end - start - 2, '0'));
    i = end;
  }
}

}  // namespace

std::variant<ExtractPayload, PayloadError> parse_extract_payload(std::string text) {
  replace_lone_surrogate_escapes(text);
  tame_overflowing_numbers(text);
  const char* read_to = text.data();
  PayloadSax sax(text, &read_to);
  const char* begin = text.data();
  const char* end = begin + text.size();
  bool ok = nlohmann::json::sax_parse(TrackingIterator(begin, &read_to),
                                      TrackingIterator(end, &read_to), &sax);
  if (!ok) {
    if (sax.error()) return std::move(*sax.error());
    return PayloadError{PayloadErrorKind::Syntax, "the JSON reader stopped"};
  }
  return std::move(sax.payload());
}

}  // namespace tavro::extension_server
