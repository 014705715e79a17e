#include "shell/main_loop.hpp"

#include <glib.h>

namespace tavro::shell {

namespace {

gpointer box_task(MainLoopTask task) {
  return new MainLoopTask(std::move(task));
}

gboolean run_task_once(gpointer data) {
  (*static_cast<MainLoopTask*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<MainLoopTask*>(data);
}

}  // namespace

void post_to_main_loop(MainLoopTask task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task_once, box_task(std::move(task)),
                             delete_task);
}

void run_when_loop_starts(MainLoopTask task) {
  g_idle_add_full(G_PRIORITY_HIGH, run_task_once, box_task(std::move(task)), delete_task);
}

}  // namespace tavro::shell
