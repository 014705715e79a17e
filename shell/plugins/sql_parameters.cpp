#include "shell/plugins/sql_parameters.hpp"

#include <algorithm>

namespace tavro::shell::plugins {

namespace {

bool is_identifier_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
         u == '$' || u >= 0x80;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The end of the quoted run that starts at `start`; a doubled closing quote
// stands for the quote itself.
size_t quoted_end(std::string_view sql, size_t start, char close) {
  size_t i = start + 1;
  for (;;) {
    i = sql.find(close, i);
    if (i == std::string_view::npos) return sql.size();
    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
      i += 2;
      continue;
    }
    return i + 1;
  }
}

}  // namespace

Result<std::string> number_parameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  // The highest parameter number so far, as SQLite counts while it parses.
  unsigned long highest = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = i + 1;
    if (c == '\'' || c == '"' || c == '`') {
      end = quoted_end(sql, i, c);
    } else if (c == '[') {
      end = quoted_end(sql, i, ']');
    } else if (c == '-' && sql.substr(i, 2) == "--") {
      end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && sql.substr(i, 2) == "/*") {
      end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '$' || c == ':' || c == '@' || c == '?') {
      // SQLite reads "?" with digits only; the other prefixes take a name.
      while (end < sql.size() &&
             (c == '?' ? sql[end] >= '0' && sql[end] <= '9' : is_identifier_char(sql[end])))
        ++end;
      const std::string_view name = sql.substr(i + 1, end - i - 1);
      if (c == '?' && name.empty()) ++highest;
      if (all_digits(name) && name.size() < 10) {
        const unsigned long number = std::stoul(std::string(name));
        out += '?';
        if (number != highest + 1) out += name;
        highest = std::max(highest, number);
        i = end;
        continue;
      }
      if (!name.empty())
        return make_error("unsupported parameter " + std::string(sql.substr(i, end - i)) +
                          ": parameters are numbered $1, $2, ...");
    } else if (is_identifier_char(c)) {
      // A whole word, so that "$" inside a name is not taken for a parameter.
      while (end < sql.size() && is_identifier_char(sql[end])) ++end;
    }
    out.append(sql.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace tavro::shell::plugins
