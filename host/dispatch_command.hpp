#pragma once

#include "shell/command_request.hpp"

namespace tavro::host {

// The handler of the application's own commands (those without "plugin:").
// Answers and returns true for the names it knows; false leaves the request to
// the shell, which rejects it as not found.
bool dispatch_command(shell::CommandRequest& request);

}  // namespace tavro::host
