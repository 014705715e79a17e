/*
 * Assembles the shell's AppContext from literals, build settings and the results of the policy,
 * icon and grant functions, with the asset table passed in by the caller.
 */
#include "ui/context/app_context.hpp"

#include "build_settings.hpp"

namespace tavro::context {

namespace {

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Tavro";
  w.width = 1280;
  w.height = 860;
  return w;
}

nlohmann::json plugin_config() {
  // nlohmann::json reads a brace list made only of string-led pairs as an object, so this becomes
  // nested objects, while the endpoint in its own braces becomes a one-element array.
  return {
      {"sql", nlohmann::json::object()},
      {"updater",
       {{"endpoints", {build_settings::kUpdateEndpoint}},
        {"pubkey", build_settings::kUpdatePubkey}}},
  };
}

}  // namespace

shell::AppContext context_thread_entry(shell::EmbeddedAssetTable assets) {
  return app_context(std::move(assets));
}

shell::AppContext app_context(shell::EmbeddedAssetTable assets) {
  shell::AppContext ctx;
  ctx.product_name = "Tavro";
  // The same version literal appears again in ctx.package, so a version change has to edit both.
  ctx.version = "1.0.4";
  ctx.identifier = "com.tavro.app";
  ctx.windows.push_back(main_window());
  ctx.content_security_policy = content_security_policy();
  ctx.plugin_config = plugin_config();
  ctx.package = {"Tavro", "1.0.4", "", "Tavro \u2014 interface layer between human and AI",
                 "tavro"};
  ctx.default_window_icon = default_window_icon();
  // "main" repeats the label set in main_window(); keep the two equal.
  ctx.capability = {"default", {"main"}, true, granted_commands()};
  ctx.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace tavro::context
