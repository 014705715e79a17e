#pragma once

// An application handle for hooks under test: a real runtime, no window.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app_services.hpp"
#include "shell/runtime.hpp"

namespace tavro::test {

class FakeAppServices : public shell::AppServices {
 public:
  void post_to_main(std::function<void()> task) override { task(); }
  void show_window(std::string_view) override {}
  void emit_all(std::string_view, const nlohmann::ordered_json&) override {}
  shell::Runtime& runtime() override { return m_runtime; }

 private:
  shell::Runtime m_runtime{2};
};

}  // namespace tavro::test
