#pragma once

// Moving values between JSON and SQLite: parameters in, columns out.

#include <sqlite3.h>

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tavro::shell::plugins {

// How a column is decoded, from its declared type by SQLite's affinity rules.
enum class ColumnDecoding { Integer, Real, Text, StorageClass };

ColumnDecoding column_decoding(const char* declared_type);

// Binds `values` (a JSON array) by parameter number: "?N" (the form that
// number_parameters gives "$N") takes values[N-1], so a number may appear more
// than once. The highest number must equal the count of values. Every JSON number is bound as a
// 64-bit float, a string with its length, null as NULL, a boolean as 0 or 1;
// arrays and objects as their JSON text.
Status bind_values(sqlite3_stmt* statement, const nlohmann::json& values);

// The column of the current row, decoded as `decoding` says, appended to `out`
// as the JSON text nlohmann::json's dump() gives for that value: NULL is null
// whatever the type, a value of another storage class is converted by SQLite's
// own rules, text is made well-formed UTF-8 and a BLOB is an array of bytes.
void append_column_json(std::string& out, sqlite3_stmt* statement, int column,
                        ColumnDecoding decoding);

// `text` (well-formed UTF-8) as a JSON string, escaped as dump() escapes it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavro::shell::plugins
