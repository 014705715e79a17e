#pragma once

// Reading a command's arguments from the page's JSON object, with the
// "invalid args " texts the page gets when one cannot be read.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/command_request.hpp"

namespace tavro::host {

// The string argument `key` of `command`. Other members of the object are
// ignored; nothing is trimmed.
Result<std::string> read_string_arg(const shell::CommandRequest& request, std::string_view command,
                                    std::string_view key);

}  // namespace tavro::host
