#include "shell/plugins/sql_values.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "shell/plugins/utf8.hpp"

namespace tavro::shell::plugins {

namespace {

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

int bind_one(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return sqlite3_bind_null(statement, index);
    case nlohmann::json::value_t::boolean:
      return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // An integer 5 is bound as 5.0: a column with INTEGER affinity stores it as 5 again, one
      // without affinity keeps 5.0. Integers are exact up to 2^53.
      return sqlite3_bind_double(statement, index, value.get<double>());
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    default: {
      // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, which is needed here
      // because this string dies with the scope.
      const std::string text = value.dump();
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

}  // namespace

ColumnDecoding column_decoding(const char* declared_type) {
  if (!declared_type || !*declared_type) return ColumnDecoding::StorageClass;
  std::string type(declared_type);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The order matters and follows SQLite's affinity rules: "CHARINT" contains both INT and CHAR
  // and is an Integer. "varchar(20)" is Text, and "DECIMAL(10,2)" matches nothing and falls
  // through to StorageClass.
  if (contains(type, "INT")) return ColumnDecoding::Integer;
  if (contains(type, "CHAR") || contains(type, "CLOB") || contains(type, "TEXT"))
    return ColumnDecoding::Text;
  if (contains(type, "BLOB")) return ColumnDecoding::StorageClass;
  if (contains(type, "REAL") || contains(type, "FLOA") || contains(type, "DOUB"))
    return ColumnDecoding::Real;
  return ColumnDecoding::StorageClass;
}

Status bind_values(sqlite3_stmt* statement, const nlohmann::json& values) {
  // Parameters are "?N" by now, so the count is the highest number used.
  const size_t highest = static_cast<size_t>(sqlite3_bind_parameter_count(statement));
  // A statement that uses only "?3" has a count of 3 and needs three values; one that uses "?1"
  // twice needs one.
  if (highest != values.size())
    return make_error("the statement takes " + std::to_string(highest) + " values, " +
                      std::to_string(values.size()) + " given");
  for (size_t number = 1; number <= highest; ++number)
    if (bind_one(statement, static_cast<int>(number), values[number - 1]) != SQLITE_OK)
      return make_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
  return Ok{};
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

namespace {

void append_integer(std::string& out, int64_t value) {
  char buffer[24];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<size_t>(end - buffer));
}

void append_real(std::string& out, double value) {
  // dump() writes what JSON cannot hold as null, and the rest with its own
  // shortest form (which keeps ".0" on whole numbers, so they read back as reals).
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<size_t>(end - buffer));
}

void append_text(std::string& out, sqlite3_stmt* statement, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const std::string_view text(bytes ? bytes : "",
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)));
  if (is_valid_utf8(text))
    append_json_string(out, text);
  else
    append_json_string(out, valid_utf8(text));
}

void append_by_storage_class(std::string& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return append_integer(out, sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return append_real(out, sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
      return append_text(out, statement, column);
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      out += '[';
      for (int i = 0; i < size; ++i) {
        if (i > 0) out += ',';
        append_integer(out, bytes[i]);
      }
      out += ']';
      return;
    }
    default:
      out += "null";
  }
}

}  // namespace

void append_column_json(std::string& out, sqlite3_stmt* statement, int column,
                        ColumnDecoding decoding) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
    out += "null";
    return;
  }
  switch (decoding) {
    case ColumnDecoding::Integer:
      return append_integer(out, sqlite3_column_int64(statement, column));
    case ColumnDecoding::Real:
      return append_real(out, sqlite3_column_double(statement, column));
    case ColumnDecoding::Text:
      return append_text(out, statement, column);
    case ColumnDecoding::StorageClass:
      break;
  }
  append_by_storage_class(out, statement, column);
}

}  // namespace tavro::shell::plugins
