// The shell's life cycle in a child process: plugins initialised in order, the
// window made on the loop's first turn, the set-up hook once after it, and the
// exit sequence ending the process with code 0 once the window is closed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/app_internal.hpp"
#include "ui/context/app_context.hpp"

namespace tavro::shell {
namespace {

class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, int fd, bool fail = false)
      : m_name(std::move(name)), m_fd(fd), m_fail(fail) {}
  std::string_view name() const override { return m_name; }
  Status initialize(const AppHandle&, const nlohmann::json& config) override {
    write_line("init " + m_name + " " + config.dump());
    if (m_fail) return make_error("boom");
    return Ok{};
  }
  void handle(std::string_view, CommandRequest request) override { request.respond.resolve(1); }
  void on_exit() override { write_line("exit " + m_name); }
  void write_line(const std::string& s) const {
    std::string line = s + "\n";
    (void)!::write(m_fd, line.data(), line.size());
  }

 private:
  std::string m_name;
  int m_fd;
  bool m_fail;
};

AppContext test_context() {
  static const unsigned char kEmpty[] = {0x3b};  // brotli for an empty file
  AppContext ctx = context::app_context({});
  ctx.assets.files.push_back({"/index.html", {kEmpty, sizeof kEmpty}});
  ctx.plugin_config = {{"first", {{"x", 1}}}};
  return ctx;
}

struct ChildRun {
  int status = -1;
  std::string output;
};

template <typename Body>
ChildRun in_child(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(77);  // body must not return
  }
  close(fds[1]);
  ChildRun run;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, size_t(n));
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

TEST(AppLifecycle, FirstTurnWindowThenSetupThenExitZero) {
  ChildRun result = in_child([](int fd) {
    AppBuilder builder;
    builder.plugin(std::make_unique<RecordingPlugin>("first", fd));
    builder.plugin(std::make_unique<RecordingPlugin>("second", fd));
    builder.setup([fd](const AppHandle& handle) {
      auto* app = dynamic_cast<App*>(handle.get());
      Window* w = app ? app->find_window("main") : nullptr;
      std::string line = std::string("setup window=") + (w && w->web_view ? "yes" : "no") +
                         " title=" + gtk_window_get_title(GTK_WINDOW(w->gtk_window)) + "\n";
      (void)!::write(fd, line.data(), line.size());
      // Close the window as a user would, a little later.
      g_timeout_add(
          300,
          +[](gpointer data) -> gboolean {
            gtk_window_close(GTK_WINDOW(static_cast<GtkWidget*>(data)));
            return G_SOURCE_REMOVE;
          },
          w->gtk_window);
    });
    auto app = builder.build(test_context());
    if (!app) _exit(3);
    shell::run(std::move(*app));
  });
  ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
  EXPECT_EQ(WEXITSTATUS(result.status), 0);
  EXPECT_EQ(result.output,
            "init first {\"x\":1}\n"
            "init second null\n"
            "setup window=yes title=Tavro\n"
            "exit first\n"
            "exit second\n");
}

TEST(AppLifecycle, AFailingPluginStopsTheBuildWithItsName) {
  ChildRun run = in_child([](int fd) {
    AppBuilder builder;
    builder.plugin(std::make_unique<RecordingPlugin>("first", fd));
    builder.plugin(std::make_unique<RecordingPlugin>("broken", fd, true));
    builder.plugin(std::make_unique<RecordingPlugin>("never", fd));
    auto app = builder.build(test_context());
    std::string line = app ? "built\n" : app.error() + "\n";
    (void)!::write(fd, line.data(), line.size());
    _exit(0);
  });
  EXPECT_EQ(run.output,
            "init first {\"x\":1}\n"
            "init broken null\n"
            "failed to initialize plugin `broken`: boom\n");
}

}  // namespace
}  // namespace tavro::shell
