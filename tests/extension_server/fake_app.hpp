#pragma once

// An application handle for the server under test: a real runtime for the
// server's worker threads, and a main loop that is a queue the test drains.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_services.hpp"
#include "shell/runtime.hpp"

namespace tavro::extension_server::testing {

struct MainLoopCall {
  std::string what;  // "show_window" or "emit_all"
  std::string name;  // the window label or the event name
  nlohmann::ordered_json payload;
};

class FakeApp : public shell::AppServices {
 public:
  explicit FakeApp(unsigned threads = 4) : m_runtime(threads) {}

  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(task));
  }
  void show_window(std::string_view label) override {
    m_calls.push_back({"show_window", std::string(label), nullptr});
  }
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override {
    m_calls.push_back({"emit_all", std::string(event), payload});
  }
  shell::Runtime& runtime() override { return m_runtime; }

  // Runs what was posted so far, as the main loop would, and hands back the
  // window and event calls those tasks made.
  std::vector<MainLoopCall> run_main_loop() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_posted);
    }
    for (auto& task : tasks) task();
    return std::exchange(m_calls, {});
  }

  std::size_t posted_count() {
    std::lock_guard lock(m_mutex);
    return m_posted.size();
  }

 private:
  shell::Runtime m_runtime;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_posted;
  std::vector<MainLoopCall> m_calls;  // touched only by run_main_loop's thread
};

}  // namespace tavro::extension_server::testing
