#pragma once

#include "shell/command_request.hpp"
#include "shell/plugins/file_scope.hpp"

namespace tavro::host {

// The handler of the application's own commands (those without "plugin:").
// Answers and returns true for the names it knows; false leaves the request to
// the shell, which rejects it as not found. The exports write only to a path
// in `picked`: one that a file dialog answered during this run.
bool dispatch_command(shell::CommandRequest& request, const shell::plugins::FileScope& picked);

}  // namespace tavro::host
