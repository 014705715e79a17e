// The shell's life cycle in a child process: plugins initialised in order, the
// window made on the loop's first turn, the set-up hook once after it, and the
// exit sequence ending the process with code 0 once the window is closed.
//
// Each child is a fresh run of this binary, never a bare fork: the web
// engine's library starts a heap thread as it loads, and a fork taken while
// that thread holds the heap lock leaves the child waiting on it forever.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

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

// The child writes its record to this descriptor, the write end of a pipe.
constexpr int kRecordFd = 3;

void write_record(const std::string& line) {
  (void)!::write(kRecordFd, line.data(), line.size());
}

[[noreturn]] void run_to_window_close() {
  AppBuilder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", kRecordFd));
  builder.plugin(std::make_unique<RecordingPlugin>("second", kRecordFd));
  builder.setup([](const AppHandle& handle) {
    auto* app = dynamic_cast<App*>(handle.get());
    Window* w = app ? app->find_window("main") : nullptr;
    write_record(std::string("setup window=") + (w && w->web_view ? "yes" : "no") +
                 " title=" + gtk_window_get_title(GTK_WINDOW(w->gtk_window)) + "\n");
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
}

[[noreturn]] void build_with_failing_plugin() {
  AppBuilder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", kRecordFd));
  builder.plugin(std::make_unique<RecordingPlugin>("broken", kRecordFd, true));
  builder.plugin(std::make_unique<RecordingPlugin>("never", kRecordFd));
  auto app = builder.build(test_context());
  write_record(app ? "built\n" : app.error() + "\n");
  _exit(0);
}

struct ChildBody {
  std::string_view flag;
  void (*body)();
};

constexpr ChildBody kChildBodies[] = {
    {"--child=window-close", run_to_window_close},
    {"--child=failing-plugin", build_with_failing_plugin},
};

struct ChildRun {
  int status = -1;
  std::string output;
};

// Runs this binary again with the body's flag and collects its record.
ChildRun run_child(std::string_view flag) {
  ChildRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kRecordFd);
  std::string arg(flag);
  char* argv[] = {const_cast<char*>("shell_lifecycle_tests"), arg.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    ADD_FAILURE() << "spawn: " << std::strerror(rc);
    close(fds[0]);
    return run;
  }
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) != 0) {
    if (n > 0)
      run.output.append(buf, size_t(n));
    else if (errno != EINTR)
      break;
  }
  close(fds[0]);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

TEST(AppLifecycle, FirstTurnWindowThenSetupThenExitZero) {
  ChildRun result = run_child("--child=window-close");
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
  ChildRun run = run_child("--child=failing-plugin");
  EXPECT_EQ(run.output,
            "init first {\"x\":1}\n"
            "init broken null\n"
            "failed to initialize plugin `broken`: boom\n");
}

}  // namespace
}  // namespace tavro::shell

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const auto& child : tavro::shell::kChildBodies) {
      if (argv[1] != child.flag) continue;
      // The record is this process's alone: the web processes it starts must
      // not hold the pipe open after it exits.
      fcntl(tavro::shell::kRecordFd, F_SETFD, FD_CLOEXEC);
      child.body();
      _exit(77);  // a body ends its process itself
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
