// The command bridge: the page's `invoke` arrives as a script message with a
// reply. Only the window `main` showing our own scheme is served; plugin
// commands are checked against the grants and run on the runtime, the
// application's own commands go to the command handler on the main thread.

#include "common/gobject_ptr.hpp"
#include "shell/app_internal.hpp"
#include "shell/command_message.hpp"
#include "shell/grant_check.hpp"
#include "shell/main_loop.hpp"

namespace tavro::shell {

namespace {

// User data of on_message: attach_bridge allocates one per call and the signal's destroy callback
// deletes it. Both pointers are borrowed, so the app and the view have to outlive the connection.
struct BridgeBinding {
  App* app;
  WebKitWebView* view;
};

// The slash that ends the prefix is part of the check: without it a host such as `localhost2`
// would match too. A view without a URI counts as foreign.
bool is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, "app://localhost/");
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};

// The page's side of one call. Held by the answer's task alone once answered, so
// its references go on the main loop, where WebKit wants them.
struct PageReply {
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
  GObjectPtr<JSCContext> js;
};

void give_page_reply(const PageReply& page, bool ok, const std::string& payload) {
  if (!ok)
    return webkit_script_message_reply_return_error_message(page.reply.get(), payload.c_str());
  g_autoptr(JSCValue) value = jsc_value_new_string(page.js.get(), payload.c_str());
  webkit_script_message_reply_return_value(page.reply.get(), value);
}

// Carries the answer back to the page on the main loop, once.
Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* js) {
  auto page = std::make_shared<PageReply>(PageReply{
      std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply)),
      GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(js)))});
  return Responder([page](bool ok, std::string payload) mutable {
    post_to_main_loop([page = std::move(page), ok, payload = std::move(payload)] {
      give_page_reply(*page, ok, payload);
    });
  });
}

// Hands the call to the one that serves it, which answers it; a refusal here is
// the error, answered by the caller.
Status route_command(App& app, WebKitWebView* view, JSCValue* message, const Responder& respond) {
  Window* window = app.window_of_view(view);
  if (!window || !is_own_page(view))
    return make_error("the command bridge serves only the application's own pages");

  g_autofree char* json_text =
      jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  auto parsed = parse_command_message(json_text ? json_text : "");
  if (!parsed) return make_error("invalid command message");
  CommandRequest request{std::move(parsed->cmd), std::move(parsed->args), parsed->bytes, respond};

  auto plugin_command = parse_plugin_command(request.name);
  if (!plugin_command) {
    if (request.name.starts_with("plugin:"))
      return make_error("invalid plugin command `" + request.name + "`");
    if (window->label != "main" || !app.handle_own_command(request))
      return make_error("Command " + request.name + " not found");
    return Ok{};
  }

  if (!app.is_granted(window->label, true, request.name))
    return make_error("Command " + request.name + " not allowed by the application's grants");
  if (is_core_module(plugin_command->plugin)) {
    handle_core_command(app, *window, plugin_command->plugin, plugin_command->command, request);
    return Ok{};
  }
  Plugin* plugin = app.find_plugin(plugin_command->plugin);
  if (!plugin) return make_error("plugin " + plugin_command->plugin + " not found");
  app.run_plugin_command(*plugin, plugin_command->command, std::move(request));
  return Ok{};
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* binding = static_cast<BridgeBinding*>(data);
  Responder respond = make_responder(reply, jsc_value_get_context(message));
  if (Status routed = route_command(*binding->app, binding->view, message, respond); !routed)
    respond.reject(routed.error());
  return TRUE;
}

}  // namespace

void attach_bridge(App& app, WebKitWebView* view, WebKitUserContentManager* manager) {
  // The name `tavro` has to agree in three places: this registration, the signal detail below and
  // the handler that kPageShim looks up.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tavro", nullptr);
  auto* binding = new BridgeBinding{&app, view};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::tavro", G_CALLBACK(on_message), binding,
      [](gpointer data, GClosure*) { delete static_cast<BridgeBinding*>(data); }, GConnectFlags(0));
}

}  // namespace tavro::shell
