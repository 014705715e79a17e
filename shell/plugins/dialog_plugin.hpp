#pragma once

// The plugin "dialog": the native open and save dialogs. Every path the user
// picks joins the file scope for the rest of the run.
//
//   open {title?, defaultPath?, filters?, directory?, multiple?}
//        -> the path, [paths] with multiple, or null when cancelled
//   save {title?, defaultPath?, filters?}  -> the path, or null when cancelled
//
// The test build alone also has
//   test_queue_answers {answers: [path | [paths] | null, ...]}  -> null
// after which open and save take the next queued answer instead of showing a
// chooser (and fail when none is queued), so no test has to click one.

#include <deque>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/plugin.hpp"
#include "shell/plugins/file_scope.hpp"

namespace tavro::shell::plugins {

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<FileScope> scope) : m_scope(std::move(scope)) {}
  std::string_view name() const override { return "dialog"; }
  Status initialize(const AppHandle& app, const nlohmann::json& config) override;
  void handle(std::string_view command, CommandRequest request) override;

 private:
  Status show_dialog(std::string_view command, const CommandRequest& request);

  std::shared_ptr<FileScope> m_scope;
  std::weak_ptr<AppServices> m_app;
  // The test build's queue; the same layout in both builds keeps the class
  // one definition, and the released build never reads it.
  CommandResult queue_answers(const CommandRequest& request);
  std::mutex m_mutex;
  std::deque<nlohmann::json> m_answers;
};

}  // namespace tavro::shell::plugins
