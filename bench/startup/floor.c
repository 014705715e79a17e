// The floor of start-up on this stack: a GTK 3 window with one WebKitGTK 4.1
// web view showing a one-line page from a custom scheme. The page reports its
// first painted frame (a double requestAnimationFrame) and the program prints
// "first-frame EPOCH_MS" on standard output.

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Floor</title></head>"
    "<body><p>Floor</p><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " webkit.messageHandlers.frame.postMessage(performance.timeOrigin + performance.now())));"
    "</script></body></html>";

static void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(kPage), "text/html");
  g_object_unref(stream);
}

static void on_frame(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                     gpointer data) {
  (void)manager;
  (void)data;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  printf("first-frame %.3f\n", jsc_value_to_double(value));
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve_page, NULL, NULL);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::frame", G_CALLBACK(on_frame), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "frame");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
