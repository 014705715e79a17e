#pragma once

// Our web-view shell: an application builder that registers plugins, a set-up
// hook, the handler of the application's own commands, and the GTK event loop
// with one web view per window of the application context.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "shell/app_context.hpp"
#include "shell/plugin.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tavro::shell {

using SetupHook = std::function<void(const AppHandle&)>;
using CommandHandler = std::function<bool(CommandRequest&)>;

// Seams that only the test build fills in; the released program passes none.
struct TestHooks {
  // Installs WebKit's automation mode on the context; `main_view` gives the
  // window main's web view once it exists.
  std::function<void(WebKitWebContext*, std::function<WebKitWebView*()> main_view)> automation;
  // Extra plugin commands the test build's grants allow.
  std::vector<std::string> extra_grants;
};

class App;

class AppBuilder {
 public:
  AppBuilder& plugin(PluginPtr plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& test_hooks(TestHooks hooks);

  // Creates the shell's services and initialises the plugins in order.
  Result<std::shared_ptr<App>> build(AppContext context);

 private:
  std::vector<PluginPtr> m_plugins;
  SetupHook m_setup;
  CommandHandler m_handler;
  TestHooks m_test_hooks;
};

// Runs the event loop until the window `main` is closed, then the exit sequence;
// ends the process with code 0.
[[noreturn]] void run(std::shared_ptr<App> app);

}  // namespace tavro::shell
