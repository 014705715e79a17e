#include "shell/automation.hpp"

#include <webkit2/webkit2.h>

namespace tavro::shell {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The view is looked up when the session asks for it, since it need not exist at installation.
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tavro");
  webkit_application_info_set_version(info, 1, 0, 4);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void install_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* boxed = new std::function<WebKitWebView*()>(std::move(main_view));  // lives for the run
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), boxed);
}

}  // namespace tavro::shell
