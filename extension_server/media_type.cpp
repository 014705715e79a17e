/*
 * Decides whether a Content-Type value names JSON by walking it once with a Cursor. The whole
 * value is checked, parameters included, before type and subtype are compared, so a malformed tail
 * refuses even application/json.
 */
#include "extension_server/media_type.hpp"

#include <string>

namespace tavro::extension_server {

namespace {

// None of `/`, `;`, `=` and `"` belongs to the set, so token() stops at each of them.
bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_ows(char c) {
  return c == ' ' || c == '\t';
}

// A small cursor over the header value, following the media-type grammar:
// type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] ).
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at == text.size(); }
  // Must not be called at the end of the text.
  char peek() const { return text[at]; }
  void skip_ows() {
    while (!done() && is_ows(peek())) ++at;
  }
  std::string_view token() {
    std::size_t start = at;
    while (!done() && is_tchar(peek())) ++at;
    return text.substr(start, at - start);
  }
  // A backslash takes the next character with it, so in "a\"b" the middle quote does not close the
  // string. False if the closing quote is missing.
  bool quoted_string() {
    if (done() || peek() != '"') return false;
    ++at;
    while (!done()) {
      char c = peek();
      ++at;
      if (c == '"') return true;
      if (c == '\\') {
        if (done()) return false;
        ++at;
      }
    }
    return false;
  }
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool visible_ascii_or_tab(std::string_view s) {
  for (unsigned char c : s)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace

bool is_json_media_type(std::string_view content_type) {
  if (!visible_ascii_or_tab(content_type)) return false;
  Cursor in{content_type};
  in.skip_ows();
  std::string type = lower(in.token());
  if (type.empty() || in.done() || in.peek() != '/') return false;
  ++in.at;
  std::string subtype = lower(in.token());
  if (subtype.empty()) return false;
  for (;;) {
    in.skip_ows();
    if (in.done()) break;
    if (in.peek() != ';') return false;
    ++in.at;
    in.skip_ows();
    // Empty parameters pass, as in "application/json;;" or with a trailing semicolon.
    if (in.done() || in.peek() == ';') continue;
    // No space is allowed around `=`: "charset = x" fails here, at the space.
    if (in.token().empty() || in.done() || in.peek() != '=') return false;
    ++in.at;
    if (!in.done() && in.peek() == '"') {
      if (!in.quoted_string()) return false;
    } else if (in.token().empty()) {
      return false;
    }
  }
  return type == "application" && (subtype == "json" || subtype.ends_with("+json"));
}

}  // namespace tavro::extension_server
