#pragma once

#include "shell/app.hpp"

namespace tavro::host {

// The program's entry: calls run_application.
void main_entry();

// Assembles the shell, builds the application context on its own thread and
// runs the event loop until the window `main` is closed. Never returns.
[[noreturn]] void run_application();

// The same with the test build's seams.
[[noreturn]] void run_application(shell::TestHooks hooks);

}  // namespace tavro::host
