#pragma once

// The compiled-in application context: the values of the shell's records
// (shell/app_context.hpp) for this program.

#include <set>
#include <string>

#include "shell/app_context.hpp"

namespace tavro::context {

// The entry of the context thread; only calls app_context.
shell::AppContext context_thread_entry(shell::EmbeddedAssetTable assets);
shell::AppContext app_context(shell::EmbeddedAssetTable assets);

// The policy text with its directives in order, as stored in the context.
std::string content_security_policy();

std::set<std::string, std::less<>> granted_commands();
shell::WindowIcon default_window_icon();

}  // namespace tavro::context
