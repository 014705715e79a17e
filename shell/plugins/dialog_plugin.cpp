#include "shell/plugins/dialog_plugin.hpp"

#include <algorithm>

#include "shell/command_args.hpp"
#include "shell/plugins/dialog_options.hpp"
#include "shell/plugins/file_chooser.hpp"

namespace tavro::shell::plugins {

namespace {

CommandResult picked_answer(FileScope& scope, Result<std::vector<std::string>> picked,
                            bool multiple) {
  auto paths = TRY(std::move(picked));
  for (const auto& path : paths) scope.allow(path);
  return dialog_answer(paths, multiple);
}

}  // namespace

Status DialogPlugin::initialize(const AppHandle& app, const nlohmann::json& config) {
  (void)config;
  // Kept as a weak pointer, so the plugin does not hold the application alive; handle locks it for
  // each dialog.
  m_app = app;
  return Ok{};
}

void DialogPlugin::handle(std::string_view command, CommandRequest request) {
#ifdef TAVRO_TEST_BUILD
  if (command == "test_queue_answers") return request.respond.answer(queue_answers(request));
#endif
  if (Status shown = show_dialog(command, request); !shown) request.respond.reject(shown.error());
}

// Success means the answer is given through the request's responder, now or
// once the user closes the chooser.
Status DialogPlugin::show_dialog(std::string_view command, const CommandRequest& request) {
  if (command != "open" && command != "save")
    return make_error("plugin dialog: unknown command " + std::string(command));
  const ChooserKind kind = command == "open" ? ChooserKind::Open : ChooserKind::Save;
  DialogOptions options = TRY(parse_dialog_options(request, command));
  if (kind == ChooserKind::Save) options.directory = options.multiple = false;

#ifdef TAVRO_TEST_BUILD
  {
    std::lock_guard lock(m_mutex);
    if (m_answers.empty())
      return make_error("plugin dialog: no test answer is queued for " + std::string(command));
    const nlohmann::json answer = std::move(m_answers.front());
    m_answers.pop_front();
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array()) paths = answer.get<std::vector<std::string>>();
    request.respond.answer(picked_answer(*m_scope, paths, answer.is_array()));
    return Ok{};
  }
#endif

  auto app = m_app.lock();
  if (!app) return make_error("plugin dialog: the application is not running");
  // GTK is main-thread only; the answer is given from the chooser's response.
  app->post_to_main([kind, options = std::move(options), scope = m_scope,
                     respond = request.respond] {
    show_file_chooser(kind, options, [scope, respond, multiple = options.multiple](auto picked) {
      respond.answer(picked_answer(*scope, std::move(picked), multiple));
    });
  });
  return Ok{};
}

#ifdef TAVRO_TEST_BUILD
CommandResult DialogPlugin::queue_answers(const CommandRequest& request) {
  auto answers = TRY(read_array_arg(request, "test_queue_answers", "answers"));
  for (const auto& answer : answers) {
    bool valid = answer.is_null() || answer.is_string();
    if (answer.is_array())
      valid =
          std::all_of(answer.begin(), answer.end(), [](const auto& p) { return p.is_string(); });
    if (!valid)
      return invalid_args("test_queue_answers", "answers",
                          "expected paths, lists of paths or null");
  }
  std::lock_guard lock(m_mutex);
  for (const auto& answer : answers) m_answers.push_back(answer);
  return nlohmann::json();
}
#endif

}  // namespace tavro::shell::plugins
