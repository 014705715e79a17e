#include "shell/first_frame_report.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/page_shim.hpp"

namespace tavro::shell {

namespace {

// Spelled out again inside kObserver, so both have to change together.
constexpr const char* kMarkName = "first-session-shown";

// The script sends timeOrigin plus startTime, so an origin of 1000 and a mark at 250.5 print as
// 1250.500.
void print_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::fprintf(stderr, "%s %.3f\n", kMarkName, jsc_value_to_double(value));
  std::fflush(stderr);
}

}  // namespace

void report_first_frame_if_asked(WebKitUserContentManager* manager) {
  if (!std::getenv("TAVRO_PRINT_FIRST_FRAME")) return;
  g_signal_connect(manager, "script-message-received::tavroFirstFrame", G_CALLBACK(print_mark),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "tavroFirstFrame");
  const char* own_pages[] = {"app://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      std::string(kFirstFrameReport).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace tavro::shell
