/*
 * Converts JSON values into bound SQLite parameters and result columns back into JSON. Binding
 * goes by the JSON type alone. Reading goes in two steps: column_decoding derives a decoding from
 * the declared type, which does not depend on the row, and column_value applies it to a cell of
 * the current row. Columns whose declared type settles nothing are decoded by the storage class of
 * each value.
 */
#include "shell/plugins/sql_values.hpp"

#include <algorithm>
#include <cctype>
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

nlohmann::json text_value(sqlite3_stmt* statement, int column) {
  // The text must be fetched before its size: the call may convert the value, and the byte count
  // then refers to the converted form.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return valid_utf8(std::string_view(bytes ? bytes : "", static_cast<size_t>(size)));
}

nlohmann::json by_storage_class(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
      return text_value(statement, column);
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      auto array = nlohmann::json::array();
      // A blob becomes an array of numbers, so the bytes 01 FF read as [1, 255]. An empty blob has
      // a null pointer, but the loop does not run and the answer is [].
      for (int i = 0; i < size; ++i) array.push_back(bytes[i]);
      return array;
    }
    default:
      return nullptr;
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

nlohmann::json column_value(sqlite3_stmt* statement, int column, ColumnDecoding decoding) {
  // NULL is tested first because SQLite's integer and float accessors would turn it into 0.
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return nullptr;
  switch (decoding) {
    case ColumnDecoding::Integer:
      return static_cast<int64_t>(sqlite3_column_int64(statement, column));
    case ColumnDecoding::Real:
      return sqlite3_column_double(statement, column);
    case ColumnDecoding::Text:
      return text_value(statement, column);
    case ColumnDecoding::StorageClass:
      break;
  }
  return by_storage_class(statement, column);
}

}  // namespace tavro::shell::plugins
