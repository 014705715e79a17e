#pragma once

// Reading the members of a plugin command's arguments object. A missing or
// mistyped member fails with a text that begins "invalid args ".

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tavro::shell::plugins {

Result<std::string> string_arg(const nlohmann::json& args, std::string_view name);
// Absent or null gives no value; any other type than a string is an error.
Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                       std::string_view name);
// Absent or null gives an empty array.
Result<nlohmann::json> array_arg(const nlohmann::json& args, std::string_view name);
// Absent or null gives false.
Result<bool> bool_arg(const nlohmann::json& args, std::string_view name);

}  // namespace tavro::shell::plugins
