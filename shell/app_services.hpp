#pragma once

// What the running application offers to plugins and to the extension server.
// `AppHandle` is the cloneable handle to it. Window and event calls must run on
// the main loop; other threads hand them over with `post_to_main`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro::shell {

class Runtime;

class AppServices {
 public:
  virtual ~AppServices() = default;

  // Runs `task` on the main loop (from any thread).
  virtual void post_to_main(std::function<void()> task) = 0;
  // Main loop only: shows the window with this label and gives it the focus.
  virtual void show_window(std::string_view label) = 0;
  // Main loop only: delivers an event to the listeners of every web view; an
  // event nobody listens to is dropped.
  virtual void emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  virtual Runtime& runtime() = 0;
};

using AppHandle = std::shared_ptr<AppServices>;

}  // namespace tavro::shell
