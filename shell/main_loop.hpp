#pragma once

// The one way work reaches GTK's main loop: a task boxed as the source's user
// data, run once there and deleted there.

#include <functional>

namespace tavro::shell {

using MainLoopTask = std::function<void()>;

// From any thread. Called on the main thread while its loop may run, the task
// runs at once.
void post_to_main_loop(MainLoopTask task);

// On the first turn of the loop that is about to run, before anything else.
void run_when_loop_starts(MainLoopTask task);

}  // namespace tavro::shell
