#pragma once

// Reading a command's arguments from the page's JSON object, for the
// application's own commands and the plugins' alike. A member that cannot be
// read fails with "invalid args `KEY` for command `COMMAND`: " and the reason.
// Other members of the object are ignored; nothing is trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "shell/command_request.hpp"

namespace tavro::shell {

Result<std::string> read_string_arg(const CommandRequest& request, std::string_view command,
                                    std::string_view key);
// Absent or null gives no value.
Result<std::optional<std::string>> read_optional_string_arg(const CommandRequest& request,
                                                            std::string_view command,
                                                            std::string_view key);
// Absent or null gives an empty array.
Result<nlohmann::json> read_array_arg(const CommandRequest& request, std::string_view command,
                                      std::string_view key);
// A whole number that fits 64 bits.
Result<std::int64_t> read_integer_arg(const CommandRequest& request, std::string_view command,
                                      std::string_view key);
// Absent or null gives false.
Result<bool> read_bool_arg(const CommandRequest& request, std::string_view command,
                           std::string_view key);

// The rejection for an argument the command cannot use, for checks beyond its type.
Error invalid_args(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace tavro::shell
