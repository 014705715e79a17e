#pragma once

#include <cstddef>
#include <functional>

#include "shell/asset_table.hpp"
#include "ui/context/app_context.hpp"

namespace tavro::host {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

// Runs `job` on a new thread with a stack of `stack_size` bytes and waits for it.
// Failing to create the thread is fatal.
void run_on_own_thread(const char* name, std::size_t stack_size, const std::function<void()>& job);

// Builds the application context on the context thread and hands it back.
context::AppContext build_context_on_thread(shell::EmbeddedAssetTable assets);

}  // namespace tavro::host
