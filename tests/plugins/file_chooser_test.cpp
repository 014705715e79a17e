// The real chooser behind the dialog plugin, driven on a GTK main loop: what
// the user picks is the answer and joins the file scope. Needs a display
// (scripts/with-test-session); skipped without one.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/dialog_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {
namespace {

using shell::plugins::DialogPlugin;
using shell::plugins::FileScope;

// Runs tasks for the main loop on GLib's default context, as the shell does.
class LoopApp final : public shell::AppServices {
 public:
  LoopApp() : m_runtime(1) {}
  void post_to_main(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  void show_window(std::string_view) override {}
  void emit_all(std::string_view, const nlohmann::ordered_json&) override {}
  shell::Runtime& runtime() override { return m_runtime; }

 private:
  shell::Runtime m_runtime;
};

GtkFileChooserDialog* find_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_FILE_CHOOSER_DIALOG(item->data);
  g_list_free(windows);
  return found;
}

// Iterates the loop until the chooser shows, lets `act` answer it, then
// iterates until the plugin has answered.
Answer drive(DialogPlugin& plugin, const char* command, nlohmann::json options,
             const std::function<void(GtkFileChooserDialog*)>& act) {
  auto future = call_async(plugin, command, std::move(options));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool acted = false;
  std::chrono::steady_clock::time_point seen{};
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the chooser did not answer";
      return Answer{false, "timed out"};
    }
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    if (!acted) {
      if (GtkFileChooserDialog* chooser = find_chooser()) {
        // The chooser checks a saved name against its folder, which it reads
        // asynchronously once shown; answering before that is not seen.
        const auto now = std::chrono::steady_clock::now();
        if (seen == std::chrono::steady_clock::time_point{}) seen = now;
        if (now - seen > std::chrono::milliseconds(500)) {
          act(chooser);
          acted = true;
        }
      }
    }
  }
  return future.get();
}

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(plugin.initialize(app, nullptr));
  }
  TempDir dir;
  std::shared_ptr<LoopApp> app = std::make_shared<LoopApp>();
  std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
  DialogPlugin plugin{scope};
};

TEST_F(FileChooserTest, TheSavedPathIsTheAnswerAndJoinsTheScope) {
  const std::string expected = (dir.path() / "report.docx").string();
  std::string title;
  std::string proposed;
  Answer answer = drive(plugin, "save",
                        {{"title", "Export"},
                         {"defaultPath", expected},
                         {"filters", {{{"name", "Word Document"}, {"extensions", {"docx"}}}}}},
                        [&](GtkFileChooserDialog* chooser) {
                          title = gtk_window_get_title(GTK_WINDOW(chooser));
                          g_autofree char* name =
                              gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
                          proposed = name ? name : "";
                          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                        });
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_EQ(title, "Export");
  EXPECT_EQ(proposed, "report.docx");
  EXPECT_EQ(answer.value(), expected);
  EXPECT_TRUE(scope->allows(expected));
}

TEST_F(FileChooserTest, ACancelledChooserAnswersNullAndAddsNothing) {
  Answer answer =
      drive(plugin, "open", nlohmann::json::object(), [](GtkFileChooserDialog* chooser) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      });
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_TRUE(answer.value().is_null());
}

}  // namespace
}  // namespace tavro::tests
