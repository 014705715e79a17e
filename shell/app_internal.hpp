#pragma once

// The running application, shared by the shell's own files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/event_registry.hpp"
#include "shell/runtime.hpp"

namespace tavro::shell {

struct Window {
  std::string label;
  GtkWidget* gtk_window = nullptr;
  WebKitWebView* web_view = nullptr;
};

class App final : public AppServices, public std::enable_shared_from_this<App> {
 public:
  App(AppContext context, std::vector<PluginPtr> plugins, SetupHook setup, CommandHandler handler,
      TestHooks hooks);
  ~App() override;

  // AppServices
  void post_to_main(std::function<void()> task) override;
  void show_window(std::string_view label) override;
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  Runtime& runtime() override;

  const AppContext& context() const { return m_context; }
  const std::vector<PluginPtr>& plugins() const { return m_plugins; }
  Plugin* find_plugin(std::string_view name) const;
  EventRegistry& events() { return m_events; }
  const TestHooks& test_hooks() const { return m_test_hooks; }
  bool is_granted(std::string_view label, bool local, std::string_view key) const;

  Status initialize_plugins();
  // The loop's first turn: windows, then the set-up hook.
  void on_ready();
  void on_exit();
  Window* find_window(std::string_view label);
  Window* window_of_view(WebKitWebView* view);
  bool handle_own_command(CommandRequest& request);
  // Runs a plugin's command on the runtime; one plugin's commands run in the
  // order the page sent them (the SQL plugin's writes rely on it).
  void run_plugin_command(Plugin& plugin, std::string command, CommandRequest request);

 private:
  Status create_windows();
  WebKitWebContext* web_context();

  AppContext m_context;
  std::vector<PluginPtr> m_plugins;
  SetupHook m_setup;
  CommandHandler m_handler;
  TestHooks m_test_hooks;
  EventRegistry m_events;
  std::vector<Window> m_windows;
  WebKitWebContext* m_web_context = nullptr;
  std::mutex m_runtime_mutex;
  std::unique_ptr<Runtime> m_runtime;
  std::map<Plugin*, std::unique_ptr<Runtime::Strand>> m_strands;  // main thread only
};

// web_view.cpp: the web context with our scheme, and a window's web view.
WebKitWebContext* create_web_context(App& app);
// Gives a window the interface's background from its first frame.
void paint_window_background(GtkWidget* window);
WebKitWebView* create_web_view(App& app, WebKitWebContext* context, const std::string& label);

// bridge.cpp: the script message handler of a web view.
void attach_bridge(App& app, WebKitWebView* view, WebKitUserContentManager* manager);

// core_commands.cpp: commands of the shell's own modules (app, event, window, ...).
void handle_core_command(App& app, Window& window, const std::string& plugin,
                         const std::string& command, CommandRequest& request);
bool is_core_module(std::string_view plugin);

}  // namespace tavro::shell
