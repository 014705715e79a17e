/*
 * Wires plugins, set-up hook and command handler into one builder, then builds the context and
 * enters the event loop. The overloads without hooks end in the one that takes them.
 */
#include "host/run_application.hpp"

#include <memory>

#include "host/context_thread.hpp"
#include "host/dispatch_command.hpp"
#include "host/embedded_assets.hpp"
#include "host/on_app_setup.hpp"
#include "shell/fatal.hpp"
#include "shell/plugins/plugins.hpp"

namespace tavro::host {

void main_entry() {
  run_application();
}

void run_application() {
  run_application(shell::TestHooks{});
}

void run_application(shell::TestHooks hooks) {
  shell::AppBuilder builder;
  // The exports write where the save dialog answered, as the file system does.
  auto picked = std::make_shared<shell::plugins::FileScope>();
  // The plugins and the command handler must share this one scope: with separate ones, a path
  // recorded by a plugin would be unknown to the export check.
  for (auto& plugin : shell::plugins::make_plugins(picked)) builder.plugin(std::move(plugin));
  builder.setup(on_app_setup);
  builder.invoke_handler(
      [picked](shell::CommandRequest& request) { return dispatch_command(request, *picked); });
  builder.test_hooks(std::move(hooks));

  shell::EmbeddedAssetTable assets = embedded_asset_table();
  // Blocks until the context thread has finished.
  shell::AppContext context = build_context_on_thread(std::move(assets));

  auto app = builder.build(std::move(context));
  if (!app) shell::fatal("error while running the application: " + app.error());
  shell::run(std::move(*app));
}

}  // namespace tavro::host
