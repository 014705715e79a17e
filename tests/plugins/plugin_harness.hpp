#pragma once

// Calling a plugin the way the shell does, without the shell: a command and
// its arguments in, the answer (resolved JSON or rejected text) out.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/app_services.hpp"
#include "shell/plugin.hpp"
#include "shell/runtime.hpp"

namespace tavro::tests {

struct Answer {
  bool ok = false;
  std::string payload;  // the JSON text when ok, else the error text
  nlohmann::json value() const { return nlohmann::json::parse(payload); }
};

inline std::future<Answer> call_async(shell::Plugin& plugin, std::string_view command,
                                      nlohmann::json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  shell::CommandRequest request{
      std::string("plugin:") + std::string(plugin.name()) + "|" + std::string(command),
      std::move(args), false, shell::Responder([promise](bool ok, std::string payload) {
        promise->set_value(Answer{ok, std::move(payload)});
      })};
  plugin.handle(command, std::move(request));
  return future;
}

inline Answer wait_answer(std::future<Answer>& future) {
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within 60 s";
    return Answer{false, "timed out"};
  }
  return future.get();
}

inline Answer call(shell::Plugin& plugin, std::string_view command, nlohmann::json args) {
  auto future = call_async(plugin, command, std::move(args));
  return wait_answer(future);
}

// Resolves and answers the value, or records a failure with the error text.
inline nlohmann::json call_ok(shell::Plugin& plugin, std::string_view command,
                              nlohmann::json args) {
  Answer answer = call(plugin, command, std::move(args));
  EXPECT_TRUE(answer.ok) << command << ": " << answer.payload;
  return answer.ok ? answer.value() : nlohmann::json();
}

// What the shell offers its plugins, with tasks for the main loop run at once
// on the posting thread.
class FakeApp final : public shell::AppServices {
 public:
  FakeApp() : m_runtime(2) {}
  void post_to_main(std::function<void()> task) override {
    ++posted;
    task();
  }
  void show_window(std::string_view) override {}
  void emit_all(std::string_view, const nlohmann::ordered_json&) override {}
  shell::Runtime& runtime() override { return m_runtime; }
  int posted = 0;

 private:
  shell::Runtime m_runtime;
};

// A fresh, empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-plugins.XXXXXX");
    m_path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace tavro::tests
