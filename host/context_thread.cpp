// The context thread; its design and its stack size are described in the header.

#include "host/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "shell/fatal.hpp"

namespace tavro::host {

namespace {

struct ThreadJob {
  const char* name;
  const std::function<void()>* job;
};

void* thread_main(void* data) {
  auto* job = static_cast<ThreadJob*>(data);
  pthread_setname_np(pthread_self(), job->name);
  // A failure here ends the process; the waiting thread never sees it.
  try {
    (*job->job)();
  } catch (const std::exception& e) {
    shell::fatal(e.what());
  }
  return nullptr;
}

}  // namespace

void run_on_own_thread(const char* name, std::size_t stack_size, const std::function<void()>& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  ThreadJob data{name, &job};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &data);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    shell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
}

shell::AppContext build_context_on_thread(shell::EmbeddedAssetTable assets) {
  std::optional<shell::AppContext> built;
  run_on_own_thread("gen-app-context", kContextThreadStackSize,
                    [&] { built.emplace(context::context_thread_entry(std::move(assets))); });
  return std::move(*built);
}

}  // namespace tavro::host
