// Text files through the fs plugin: only at paths in the file scope.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {
namespace {

using shell::plugins::FileScope;
using shell::plugins::FsPlugin;

// Drives the fs plugin's read and write commands against real files in a temporary directory, then
// the dialog plugin's handling of commands it must refuse. The fixture and the plugin share one
// file scope, so a test grants access by calling allow on that scope before it sends a command.
// Results on disk are read back directly rather than through the plugin, which keeps a fault in
// reading from hiding one in writing. The dialog tests use FakeApp, whose count of posted tasks
// shows whether work reached the main loop.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Members are built in this order and destroyed in reverse: the scope must exist before the plugin
// that takes it, and the directory is removed only after the plugin is gone.
class FsPluginTest : public ::testing::Test {
 protected:
  std::string path_of(const char* name) const { return (dir.path() / name).string(); }
  TempDir dir;
  std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
  FsPlugin plugin{scope};
};

TEST_F(FsPluginTest, APathOutsideTheScopeIsRefusedForReadingAndWriting) {
  const std::string path = path_of("session.tavro.json");
  // The file exists before the calls, so a refusal cannot be mistaken for a missing file. The
  // temporary stream closes at the end of the statement, which puts the text on disk in time.
  std::ofstream(path) << "secret";
  for (const char* command : {"read_text_file", "write_text_file"}) {
    Answer answer = call(plugin, command, {{"path", path}, {"contents", "overwritten"}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.payload, "forbidden path: " + path +
                                  " (only files picked in a file dialog during this run can be "
                                  "read or written)");
  }
  EXPECT_EQ(file_bytes(path), "secret");
}

TEST_F(FsPluginTest, OnlyThePathExactlyAsPickedIsInScope) {
  // The directory has to exist for sub/../picked.json to lead to the picked file; without it a
  // write could fail for that reason instead of the scope.
  std::filesystem::create_directory(dir.path() / "sub");
  const std::string picked = path_of("picked.json");
  scope->allow(picked);
  for (const std::string& other :
       {path_of("sub/../picked.json"), path_of("./picked.json"), path_of("other.json")}) {
    Answer answer = call(plugin, "write_text_file", {{"path", other}, {"contents", "x"}});
    EXPECT_FALSE(answer.ok) << other;
  }
  // Two of the three spellings resolve to this file, so its absence shows that neither write went
  // through.
  EXPECT_FALSE(std::filesystem::exists(picked));
}

TEST_F(FsPluginTest, UnicodeTextRoundTripsAtAPickedPath) {
  const std::string path = path_of("notes.tavro.json");
  scope->allow(path);
  const std::string text = "{\n  \"title\": \"Café — 東京 🚀\"\n}\n";
  EXPECT_EQ(call_ok(plugin, "write_text_file", {{"path", path}, {"contents", text}}), nullptr);
  EXPECT_EQ(file_bytes(path), text);
  EXPECT_EQ(call_ok(plugin, "read_text_file", {{"path", path}}), text);
  // Writing again replaces the whole file.
  call_ok(plugin, "write_text_file", {{"path", path}, {"contents", "short"}});
  // The second text is shorter than the first, so a write that did not truncate would leave a
  // visible tail.
  EXPECT_EQ(call_ok(plugin, "read_text_file", {{"path", path}}), "short");
}

TEST_F(FsPluginTest, ReadingDecodesAsATextDecoderWould) {
  const std::string path = path_of("odd.txt");
  scope->allow(path);
  // The leading byte order mark is dropped and the invalid byte FF becomes U+FFFD, so EF BB BF 61
  // FF 62 reads as 61 EF BF BD 62. The literals are split because a hex escape would otherwise
  // take the following b as another digit.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                           "a\xFF"
                                           "b";
  EXPECT_EQ(call_ok(plugin, "read_text_file", {{"path", path}}),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(FsPluginTest, FailuresOfTheFileSystemAreReportedWithTheirCause) {
  const std::string missing = path_of("missing.json");
  const std::string no_dir = path_of("no/such/dir.json");
  // Both paths are put in scope so that the requests get past that check and fail in the file
  // system itself.
  scope->allow(missing);
  scope->allow(no_dir);
  Answer read = call(plugin, "read_text_file", {{"path", missing}});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.payload, "cannot read file: " + missing + ": No such file or directory");
  Answer write = call(plugin, "write_text_file", {{"path", no_dir}, {"contents", "x"}});
  EXPECT_FALSE(write.ok);
  EXPECT_EQ(write.payload, "cannot write file: " + no_dir + ": No such file or directory");
  Answer no_contents = call(plugin, "write_text_file", {{"path", missing}});
  EXPECT_EQ(no_contents.payload,
            "invalid args `contents` for command `write_text_file`: command write_text_file "
            "missing required key contents");
  Answer other = call(plugin, "remove", {{"path", missing}});
  EXPECT_EQ(other.payload, "plugin fs: unknown command remove");
}

TEST(DialogPluginRelease, TheReleasedBuildHasNoAnswerQueue) {
  auto app = std::make_shared<FakeApp>();
  shell::plugins::DialogPlugin dialog(std::make_shared<FileScope>());
  ASSERT_TRUE(dialog.initialize(app, nullptr));
  Answer answer = call(dialog, "test_queue_answers", {{"answers", {"/tmp/x"}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "plugin dialog: unknown command test_queue_answers");
}

TEST(DialogPluginRelease, BadOptionsAreRefusedBeforeAnyChooserIsShown) {
  auto app = std::make_shared<FakeApp>();
  shell::plugins::DialogPlugin dialog(std::make_shared<FileScope>());
  ASSERT_TRUE(dialog.initialize(app, nullptr));
  const nlohmann::json bad[] = {
      {{"filters", {{{"name", "Tavro Session"}, {"extensions", "json"}}}}},
      {{"filters", {{{"extensions", {"json"}}}}}},
      {{"defaultPath", 3}},
      {{"multiple", "yes"}},
  };
  for (const auto& options : bad) {
    Answer answer = call(dialog, "open", options);
    EXPECT_FALSE(answer.ok) << options;
    EXPECT_TRUE(answer.payload.starts_with("invalid args `")) << answer.payload;
  }
  // FakeApp counts a task before running it, so zero means that none of the four refusals got as
  // far as the main loop.
  EXPECT_EQ(app->posted, 0);
}

}  // namespace
}  // namespace tavro::tests
