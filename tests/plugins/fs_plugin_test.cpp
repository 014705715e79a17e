// Text files through the fs plugin: only at paths in the file scope.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "tests/common/file_faults.hpp"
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

using test_files::FileSizeLimit;
using test_files::names_in;

TEST_F(FsPluginTest, AWriteReplacesTheWholeFileOrLeavesTheOldOne) {
  const std::string path = path_of("session.tavro.json");
  scope->allow(path);
  std::ofstream(path) << "the saved session";
  Answer full;
  {
    FileSizeLimit limit(4096);
    full = call(plugin, "write_text_file", {{"path", path}, {"contents", std::string(20000, 'x')}});
  }
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.payload, "cannot write file: " + path + ": File too large");
  EXPECT_EQ(file_bytes(path), "the saved session");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.tavro.json"});

  // A link at the picked path is replaced; the file it named is left alone.
  const std::string elsewhere = path_of("elsewhere.txt");
  std::ofstream(elsewhere) << "not to be touched";
  const std::string link = path_of("link.tavro.json");
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  scope->allow(link);
  call_ok(plugin, "write_text_file", {{"path", link}, {"contents", "new"}});
  EXPECT_EQ(file_bytes(elsewhere), "not to be touched");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
  EXPECT_EQ(file_bytes(link), "new");
}

TEST_F(FsPluginTest, APathHoldingANulIsRefusedBeforeAnyFileIsTouched) {
  const std::string cut = path_of("cut.json");
  const std::string with_nul = cut + std::string("\0.picked", 8);
  scope->allow(with_nul);
  std::ofstream(cut) << "kept";
  for (const char* command : {"read_text_file", "write_text_file"}) {
    Answer answer = call(plugin, command, {{"path", with_nul}, {"contents", "overwritten"}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.payload, "invalid path: it holds a NUL character") << command;
  }
  EXPECT_EQ(file_bytes(cut), "kept");
}

// A pipe would hold the command until its other end opened; a socket or a
// device is no text file either.
TEST_F(FsPluginTest, WhatIsNotARegularFileIsNeitherReadNorWritten) {
  const std::string fifo = path_of("pipe.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open, so a write into the pipe would not wait and would show here.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string socket_path = path_of("socket.json");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* command;
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"write_text_file", fifo, "cannot write file: " + fifo + ": not a regular file"},
      {"write_text_file", socket_path,
       "cannot write file: " + socket_path + ": not a regular file"},
      {"write_text_file", "/dev/full", "cannot write file: /dev/full: not a regular file"},
      {"read_text_file", fifo, "cannot read file: " + fifo + ": not a regular file"},
      {"read_text_file", socket_path, "cannot read file: " + socket_path + ": not a regular file"},
      {"read_text_file", "/dev/zero", "cannot read file: /dev/zero: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + (": " + c.path));
    scope->allow(c.path);
    Answer answer = call(plugin, c.command, {{"path", c.path}, {"contents", "text"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.error);
  }
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  ::close(listening);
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
