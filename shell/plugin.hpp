#pragma once

// A plugin of the shell: a named set of commands "plugin:NAME|CMD". The shell
// checks every call against the grants before it reaches `handle`, which runs on
// a worker thread of the runtime and answers through the request's responder
// (at once or later, from any thread).

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "shell/app_services.hpp"
#include "shell/command_request.hpp"

namespace tavro::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called while the shell is built, in registration order, with the plugin's
  // settings from the application context (null when it has none).
  virtual Status initialize(const AppHandle& app, const nlohmann::json& config) {
    (void)app;
    (void)config;
    return Ok{};
  }
  virtual void handle(std::string_view command, CommandRequest request) = 0;
  // Page scripts the plugin adds to every page, run before the page's own.
  virtual std::string page_script() const { return {}; }
  // Called once the event loop has ended, in registration order.
  virtual void on_exit() {}
};

using PluginPtr = std::unique_ptr<Plugin>;

}  // namespace tavro::shell
