/*
 * Checks a dialog command and its options, then either takes a queued answer in the test build or
 * posts a file chooser to the main loop. Both routes end in answer_picked, which widens the shared
 * file scope before the page hears of the paths. The request is therefore usually answered after
 * handle has returned, through the copied responder.
 */
#include "shell/plugins/dialog_plugin.hpp"

#include <algorithm>

#include "shell/command_args.hpp"
#include "shell/plugins/dialog_options.hpp"
#include "shell/plugins/file_chooser.hpp"

namespace tavro::shell::plugins {

namespace {

// Adds the paths to the scope before resolving, because the page may send a read or write for a
// path as soon as it has the answer. A cancelled dialog arrives as an empty list and adds nothing.
void answer_picked(const Responder& respond, FileScope& scope,
                   Result<std::vector<std::string>> picked, bool multiple) {
  if (!picked) return respond.reject(picked.error());
  for (const auto& path : *picked) scope.allow(path);
  respond.resolve(dialog_answer(*picked, multiple));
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
  if (command == "test_queue_answers") return queue_answers(request);
#endif
  if (command != "open" && command != "save")
    return request.respond.reject("plugin dialog: unknown command " + std::string(command));
  const ChooserKind kind = command == "open" ? ChooserKind::Open : ChooserKind::Save;
  auto parsed = parse_dialog_options(request, command);
  if (!parsed) return request.respond.reject(parsed.error());
  DialogOptions options = std::move(*parsed);
  // Both options apply to open alone; clearing them here also makes a save answer a single path or
  // null, never an array.
  if (kind == ChooserKind::Save) options.directory = options.multiple = false;

#ifdef TAVRO_TEST_BUILD
  {
    std::lock_guard lock(m_mutex);
    if (m_answers.empty())
      return request.respond.reject("plugin dialog: no test answer is queued for " +
                                    std::string(command));
    const nlohmann::json answer = std::move(m_answers.front());
    m_answers.pop_front();
    // A null answer matches neither test below and leaves the list empty, just as a cancelled
    // dialog does.
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array()) paths = answer.get<std::vector<std::string>>();
    // In the test build the shape of the queued answer, not the `multiple` option, decides whether
    // an array goes back.
    return answer_picked(request.respond, *m_scope, paths, answer.is_array());
  }
#endif

  auto app = m_app.lock();
  if (!app) return request.respond.reject("plugin dialog: the application is not running");
  // GTK is main-thread only; the answer is given from the chooser's response.
  app->post_to_main([kind, options = std::move(options), scope = m_scope,
                     respond = request.respond] {
    // The callback outlives this lambda's call, so it holds its own copies: the shared pointer
    // keeps the scope alive until the user responds.
    show_file_chooser(kind, options, [scope, respond, multiple = options.multiple](auto picked) {
      answer_picked(respond, *scope, std::move(picked), multiple);
    });
  });
}

#ifdef TAVRO_TEST_BUILD
void DialogPlugin::queue_answers(CommandRequest& request) {
  auto answers = read_array_arg(request, "test_queue_answers", "answers");
  if (!answers) return request.respond.reject(answers.error());
  // Every answer is checked before the first is queued, so a refused call leaves the queue as it
  // was. An empty array passes, since all_of holds for no elements.
  for (const auto& answer : *answers) {
    bool valid = answer.is_null() || answer.is_string();
    if (answer.is_array())
      valid =
          std::all_of(answer.begin(), answer.end(), [](const auto& p) { return p.is_string(); });
    if (!valid)
      return request.respond.reject(
          invalid_args("test_queue_answers", "answers", "expected paths, lists of paths or null")
              .text);
  }
  std::lock_guard lock(m_mutex);
  for (const auto& answer : *answers) m_answers.push_back(answer);
  request.respond.resolve(nullptr);
}
#endif

}  // namespace tavro::shell::plugins
