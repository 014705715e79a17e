#pragma once

// The application context is built once, at start-up, on a thread of its own
// while the main thread waits, before GTK is initialised. It is one aggregate put
// together from compiled-in tables (windows, grants, the icon, the policy) with
// the asset table moved in.
//
// The stack is fixed at 8 MiB rather than left to the platform: a thread made
// with default attributes takes its size from `ulimit -s`, which a launcher or a
// container may have made small, so the same build could work from a terminal
// and crash from a desktop menu. 8 MiB is what a main thread usually has, so
// code that runs on the main thread runs here too; the memory is only reserved
// address space, touched page by page, and is returned when the thread ends,
// before the window opens. Failing to create the thread ends the program with
// "unable to create thread with 8MiB stack", since there is no context without it.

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
shell::AppContext build_context_on_thread(shell::EmbeddedAssetTable assets);

}  // namespace tavro::host
