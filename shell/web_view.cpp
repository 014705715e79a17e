// The web context with our `app` scheme serving the embedded asset table, and
// the web views of the windows, which never leave that scheme.

#include <string_view>

#include "shell/app_internal.hpp"
#include "shell/app_paths.hpp"
#include "shell/asset_table.hpp"
#include "shell/first_frame_report.hpp"
#include "shell/page_policy.hpp"
#include "shell/page_shim.hpp"

namespace tavro::shell {

namespace {

constexpr std::string_view kOwnOrigin = "app://localhost";

// The interface's dark background (#0e0e0f), the default theme.
constexpr struct { double red, green, blue; } kBackground = {14 / 255.0, 14 / 255.0, 15 / 255.0};

// The canvas pans and zooms from its own handlers, and the other scrolled lists
// are short, so no scrolled area needs a composited layer of its own. Painted in
// place, the canvas keeps no extra layer of tiles in the web process (some
// 16 MiB at start-up); a pan repaints what shows, which keeps the display's rate
// at 20,000 cards now that the parent lines are cheap to paint.
void scroll_overflow_in_place(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "AsyncOverflowScrolling")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
}

// The slash is part of the prefix so that a longer host, such as "localhost.example", does not
// pass as our own origin.
bool is_own_uri(std::string_view uri) {
  return uri == kOwnOrigin || uri.starts_with(std::string(kOwnOrigin) + "/");
}

// Answers one request of the `app` scheme: the path is unescaped, resolved to an asset key, and
// the asset's bytes go back with a MIME type and headers. An empty key and an unreadable asset
// both end in the same not-found error.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const App& app = *static_cast<App*>(data);
  const auto& assets = app.context().assets;
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // g_uri_unescape_string returns null for a malformed escape such as "%zz"; the uses below then
  // fall back to an empty path.
  g_autofree char* path = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);

  std::string key = resolve_asset_key(assets, path ? path : "");
  std::optional<std::string> bytes = key.empty() ? std::nullopt : read_asset(assets, key);
  if (!bytes) {
    g_autoptr(GError) error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }

  // WebKit reads the stream after this function has returned, so the bytes move into a heap string
  // that belongs to the GBytes and is deleted by its free function.
  auto* owned = new std::string(std::move(*bytes));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  std::string mime(mime_type_for(key));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");

  // Not an autoptr: set_http_headers below takes ownership of the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  // The policy governs documents, so only HTML gets it. It is built for each page from the
  // configured policy and the hashes of that page's scripts.
  if (is_html(key)) {
    std::string policy = policy_with_script_hashes(app.context().content_security_policy,
                                                   page_script_hashes(assets, key));
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// The schemes that may be handed to the desktop. Text without a scheme gives null from GLib and is
// refused.
bool is_external_scheme(std::string_view uri) {
  g_autofree char* scheme = g_uri_parse_scheme(std::string(uri).c_str());
  if (!scheme) return false;
  // Schemes are case-insensitive, so "HTTPS:" has to match as well.
  g_autofree char* lower = g_ascii_strdown(scheme, -1);
  std::string_view s = lower;
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

// The scheme test keeps `file:` and custom schemes from starting a desktop handler. The launch has
// no callback, so a failure goes unreported.
void open_externally(const char* uri) {
  if (!uri || !is_external_scheme(uri)) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

// FALSE leaves the decision to WebKit's default, TRUE says it has been made here. A clicked https
// link is ignored in the view and opened in the browser; a script that navigates to the same
// address without a user gesture gets nothing.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  // This has to come first: a response decision is a different object type, and the navigation
  // cast below would not hold for it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  // Only navigation in place is let through. One of our own pages asked for in a new window goes
  // on to open_externally, which drops it because `app` is not an external scheme.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(target)) return FALSE;
  // Anything else leaves the application (about:blank too, which would wipe
  // the interface and its bridge): links the user clicked go to the system
  // browser, everything else goes nowhere.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) ||
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    open_externally(uri);
  return TRUE;
}

// Handler of the "create" signal. Returning null tells WebKit that no new view exists; the
// address, if its scheme is external, opens in the system's program instead.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_externally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// Committed is the moment the new document replaces the old one. Clearing when the load starts
// would silence a page that stays in place because the load failed.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new page starts with no listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<App*>(data)->events().clear();
}

}  // namespace

// Gives the GTK window the same colour as the web view, for the time and the areas in which the
// view does not cover it.
void paint_window_background(GtkWidget* window) {
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  // Adding 0.5 rounds to the nearest integer, since the cast truncates and 14 / 255.0 * 255 might
  // land just below 14. The rule reads rgb(14, 14, 15).
  g_autofree char* rule = g_strdup_printf("window { background-color: rgb(%d, %d, %d); }",
                                          static_cast<int>(kBackground.red * 255 + 0.5),
                                          static_cast<int>(kBackground.green * 255 + 0.5),
                                          static_cast<int>(kBackground.blue * 255 + 0.5));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  // The style context keeps its own reference, so the provider outlives the autoptr.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Below the limit the engine is left alone; at a third of it (its conservative
// mark) it starts releasing, at half (its strict mark) it releases hard.
constexpr guint kWebProcessMemoryLimitMiB = 1024;
constexpr double kMemoryPollSeconds = 2.0;

// Builds the context that create_web_view needs. The caller owns the returned reference, and `app`
// must outlive the context because the scheme handler and the automation hook keep its address.
WebKitWebContext* create_web_context(App& app) {
  const std::string& id = app.context().identifier;
  std::string data_dir = (app_config_dir(id) / "webview").string();
  std::string cache_dir = (app_cache_dir(id) / "webview").string();
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // The engine frees its caches, collects garbage and hands free heap pages back
  // to the system when the web process crosses these marks. Its default limit
  // (3 GiB, polled every 30 s) lets a run of session switches hold well over a
  // gigabyte of freed card drawings before anything is released.
  g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
  // With 1024 MiB the two marks lie at about 341 and 512 MiB.
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMiB);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  // Both properties can be set only at construction, hence g_object_new with everything prepared
  // beforehand.
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr));

  webkit_web_context_register_uri_scheme(context, "app", serve_asset, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // WebKit does not count a custom scheme as secure or open to CORS requests until it is told so.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  if (app.test_hooks().automation) {
    App* self = &app;
    // The window is looked up when the hook asks, not now, so the main window need not exist yet;
    // until it does the answer is null.
    app.test_hooks().automation(context, [self]() -> WebKitWebView* {
      Window* w = self->find_window("main");
      return w ? w->web_view : nullptr;
    });
  }
  return context;
}

WebKitWebView* create_web_view(App& app, WebKitWebContext* context, const std::string& label) {
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  const char* own_pages[] = {"app://localhost/*", nullptr};
  std::string scripts(kPageShim);
  for (const auto& plugin : app.plugins()) scripts += plugin->page_script();
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  report_first_frame_if_asked(manager);

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  scroll_overflow_in_place(settings);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, "settings", settings,
                                            "is-controlled-by-automation",
                                            app.test_hooks().automation ? TRUE : FALSE, nullptr));
  (void)label;
  // The dark theme's background, so nothing light shows before the page paints.
  const GdkRGBA background = {kBackground.red, kBackground.green, kBackground.blue, 1.0};
  webkit_web_view_set_background_color(view, &background);

  attach_bridge(app, view, manager);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &app);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  return view;
}

}  // namespace tavro::shell
