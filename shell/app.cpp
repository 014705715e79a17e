#include <cstdlib>

#include <boost/asio/post.hpp>

#include "shell/app_internal.hpp"
#include "shell/fatal.hpp"
#include "shell/grant_check.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_shim.hpp"

namespace tavro::shell {

// The order of these calls is the order of initialisation, of name lookup and of the exit calls.
AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  m_plugins.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  m_setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::test_hooks(TestHooks hooks) {
  m_test_hooks = std::move(hooks);
  return *this;
}

// Moves the collected parts out, so a builder serves for one build. GTK is initialised first,
// before any plugin code runs.
Result<std::shared_ptr<App>> AppBuilder::build(AppContext context) {
  g_autoptr(GError) error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "cannot open display";
    fatal("Failed to initialize gtk backend!: " + text);
  }
  // The App must be owned by a shared_ptr before initialize_plugins, which calls shared_from_this.
  auto app = std::make_shared<App>(std::move(context), std::move(m_plugins), std::move(m_setup),
                                   std::move(m_handler), std::move(m_test_hooks));
  TRY(app->initialize_plugins());
  return app;
}

App::App(AppContext context, std::vector<PluginPtr> plugins, SetupHook setup,
         CommandHandler handler, TestHooks hooks)
    : m_context(std::move(context)),
      m_plugins(std::move(plugins)),
      m_setup(std::move(setup)),
      m_handler(std::move(handler)),
      m_test_hooks(std::move(hooks)) {
  // Added to the App's own copy of the capability, so is_granted treats them like the configured
  // commands; a duplicate has no effect in the set.
  for (const auto& extra : m_test_hooks.extra_grants) m_context.capability.commands.insert(extra);
}

App::~App() = default;

// Stops at the first plugin that fails; those before it have already been initialised.
Status App::initialize_plugins() {
  for (auto& plugin : m_plugins) {
    std::string name(plugin->name());
    // A plugin without a section in the configuration is given JSON null, not an empty object.
    nlohmann::json config = m_context.plugin_config.contains(name) ? m_context.plugin_config[name]
                                                                   : nlohmann::json(nullptr);
    if (Status s = plugin->initialize(shared_from_this(), config); !s)
      return make_error("failed to initialize plugin `" + name + "`: " + s.error());
  }
  return Ok{};
}

// Created on first use. The lock lets threads that race for the first call share one runtime, and
// the reference stays good because m_runtime is never replaced.
Runtime& App::runtime() {
  std::lock_guard lock(m_runtime_mutex);
  if (!m_runtime) m_runtime = std::make_unique<Runtime>();
  return *m_runtime;
}

void App::post_to_main(std::function<void()> task) {
  post_to_main_loop(std::move(task));
}

Plugin* App::find_plugin(std::string_view name) const {
  for (const auto& p : m_plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

bool App::is_granted(std::string_view label, bool local, std::string_view key) const {
  return shell::is_granted(m_context.capability, label, local, key);
}

// The pointer leads into m_windows, so it holds only until that vector grows, which happens in
// create_windows.
Window* App::find_window(std::string_view label) {
  for (auto& w : m_windows)
    if (w.label == label) return &w;
  return nullptr;
}

Window* App::window_of_view(WebKitWebView* view) {
  for (auto& w : m_windows)
    if (w.web_view == view) return &w;
  return nullptr;
}

void App::show_window(std::string_view label) {
  Window* w = find_window(label);
  if (!w) return;
  // Show handles a hidden window, deiconify a minimised one, and present raises it and asks for
  // focus.
  gtk_widget_show(w->gtk_window);
  gtk_window_deiconify(GTK_WINDOW(w->gtk_window));
  gtk_window_present(GTK_WINDOW(w->gtk_window));
}

void App::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!m_events.has_listener(event)) return;
  std::string name(event);
  // Serialised once for all windows. Invalid UTF-8 is replaced instead of throwing, which also
  // keeps the text fit for g_variant_new_string.
  std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (auto& w : m_windows) {
    // Built anew for each window, since the call consumes the floating variant. Name and payload
    // become arguments of the script body, so neither needs escaping; the payload arrives as JSON
    // text.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(
        w.web_view, kDispatchEventBody.data(), static_cast<gssize>(kDispatchEventBody.size()),
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

bool App::handle_own_command(CommandRequest& request) {
  // Calling an empty std::function would throw, so without a handler the answer is false.
  return m_handler && m_handler(request);
}

void App::run_plugin_command(Plugin& plugin, std::string command, CommandRequest request) {
  // One strand per plugin, made at its first command: a plugin's commands run one after another,
  // while those of different plugins may overlap. The map has no lock, so call this on the main
  // thread only.
  auto& strand = m_strands[&plugin];
  if (!strand) strand = std::make_unique<Runtime::Strand>(runtime().make_strand());
  // The plugin is captured by reference, which holds as the App owns it; mutable lets the request
  // be moved on into handle.
  boost::asio::post(
      *strand, [&plugin, command = std::move(command), request = std::move(request)]() mutable {
        plugin.handle(command, std::move(request));
      });
}

WebKitWebContext* App::web_context() {
  if (!m_web_context) m_web_context = create_web_context(*this);
  return m_web_context;
}

Status App::create_windows() {
  for (const auto& config : m_context.windows) {
    if (!config.create) continue;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return make_error("cannot create window `" + config.label + "`");
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
    // Always able to take focus; the configured flag below only decides whether it does so on
    // appearing.
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focus);
    paint_window_background(window);

    const auto& icon = m_context.default_window_icon;
    // The pixbuf borrows the pixels without copying or freeing them, so they must outlive it. Rows
    // are packed RGBA: a width of 32 gives a stride of 128 bytes.
    g_autoptr(GdkPixbuf) pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);

    WebKitWebView* view = create_web_view(*this, web_context(), config.label);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Entered before the load starts, so that lookups by label or view find the window once its
    // page runs.
    m_windows.push_back({config.label, window, view});

    // Destroying the window ends gtk_main, and run goes on to the exit sequence.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                     nullptr);
    // Emitted when the page's script closes its window; destroying the GTK window then fires the
    // handler above.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer w) {
                       (void)v;
                       gtk_widget_destroy(GTK_WIDGET(w));
                     }),
                     window);

    std::string uri = "app://localhost/" + config.url;
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show_all(window);
    if (config.focus) gtk_window_present(GTK_WINDOW(window));
  }
  return Ok{};
}

void App::on_ready() {
  if (Status s = create_windows(); !s) fatal("Failed to setup app: " + s.error());
  if (m_setup) m_setup(shared_from_this());
}

void App::on_exit() {
  // Runs before the lock is taken: a plugin may call runtime() here, which locks the same
  // non-recursive mutex.
  for (auto& plugin : m_plugins) plugin->on_exit();
  std::lock_guard lock(m_runtime_mutex);
  if (m_runtime) m_runtime->stop();
}

void run(std::shared_ptr<App> app) {
  // The loop's first turn creates the windows and then runs the set-up hook.
  run_when_loop_starts([app] { app->on_ready(); });
  gtk_main();
  app->on_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  // Skip static destructors: the web processes and worker threads are done with.
  std::_Exit(0);
}

}  // namespace tavro::shell
