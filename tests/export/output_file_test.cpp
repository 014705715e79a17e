// Both exports replace their target only with a complete file.

#include "export/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/docx_export.hpp"
#include "export/pdf_export.hpp"
#include "tests/common/file_faults.hpp"
#include "tests/export/tool_run.hpp"

namespace tavro::exporting {
namespace {

using test_files::FileSizeLimit;
using test_files::names_in;
using testing::ScratchDir;

// The text must give more than 4096 bytes in both formats, or the limited export would succeed.
// The largest number, 2999 * 7919 = 23749081, fits in an int.
std::string long_markdown() {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "# Heading " + std::to_string(i) + "\nA paragraph with some words, number " +
            std::to_string(i * 7919) + ".\n\n";
  return text;
}

struct Export {
  const char* name;
  Status (*write)(std::string_view, const std::string&);
  const char* failure_prefix;
};

const Export kExports[] = {
    {"pdf", export_pdf, "pdf save failed: "},
    {"docx", export_docx, "docx pack failed: "},
};

TEST(OutputFile, AFailedReExportLeavesTheOldFileAsItWasAndNothingBeside) {
  const std::string markdown = long_markdown();
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    const std::string path = dir.file(std::string("doc.") + e.name);
    testing::write_file(path, "the previous document");
    Status status = Ok{};
    {
      // The inner block lifts the limit before the checks and before the second export, which
      // needs the room.
      FileSizeLimit limit(4096);
      status = e.write(markdown, path);
    }
    ASSERT_FALSE(status.ok());
    // "File too large" is the system's text for EFBIG, so this also proves that the failure came
    // from the limit.
    EXPECT_EQ(status.error(), std::string(e.failure_prefix) + "File too large");
    EXPECT_EQ(testing::read_file(path), "the previous document");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{std::string("doc.") + e.name});

    // With room, the same export replaces it.
    ASSERT_TRUE(e.write(markdown, path).ok());
    EXPECT_GT(testing::read_file(path).size(), 4096u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{std::string("doc.") + e.name});
  }
}

// A pipe's read end held open without blocking: a write into the pipe would
// not wait, and shows as bytes here.
class HeldPipe {
 public:
  explicit HeldPipe(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0)
      m_reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~HeldPipe() {
    if (m_reader >= 0) ::close(m_reader);
  }
  bool ready() const { return m_reader >= 0; }
  bool received_anything() const {
    char byte;
    return ::read(m_reader, &byte, 1) > 0;
  }

 private:
  int m_reader = -1;
};

TEST(OutputFile, ALinkAtTheTargetIsReplacedNotFollowedAndAModeIsKept) {
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    const std::string elsewhere = dir.file("elsewhere.txt");
    testing::write_file(elsewhere, "not to be touched");
    HeldPipe pipe(dir.file("pipe"));
    ASSERT_TRUE(pipe.ready());
    for (const std::string& linked : {elsewhere, dir.file("pipe"), std::string("/dev/null")}) {
      SCOPED_TRACE(linked);
      const std::string link = dir.file(std::string("link.") + e.name);
      std::filesystem::remove(link);
      ASSERT_EQ(::symlink(linked.c_str(), link.c_str()), 0);
      ASSERT_TRUE(e.write("text", link).ok());
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
      EXPECT_GT(std::filesystem::file_size(link), 0u);
    }
    EXPECT_EQ(testing::read_file(elsewhere), "not to be touched");
    EXPECT_FALSE(pipe.received_anything());

    const std::string kept = dir.file(std::string("kept.") + e.name);
    testing::write_file(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    ASSERT_TRUE(e.write("text", kept).ok());
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
  }
}

// Opening a pipe for writing waits for a reader, on the main thread: what is
// not a regular file is refused before anything opens it.
TEST(OutputFile, ATargetThatIsNotARegularFileIsRefusedUnopened) {
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    const std::string fifo = dir.file(std::string("pipe.") + e.name);
    HeldPipe pipe(fifo);
    ASSERT_TRUE(pipe.ready());
    const std::string socket_path = dir.file(std::string("socket.") + e.name);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const std::string& target : {fifo, socket_path, std::string("/dev/full")}) {
      SCOPED_TRACE(target);
      Status status = e.write("text", target);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), "cannot create file: not a regular file");
    }
    EXPECT_FALSE(pipe.received_anything());
    ::close(listening);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{std::string("pipe.") + e.name,
                                                              std::string("socket.") + e.name}));
  }
}

TEST(OutputFile, NewFilesLeftByAKilledWriterGoWithTheNextExportIntoTheFolder) {
  ScratchDir dir;
  // What a writer killed before its rename leaves, another folder's name,
  // a live writer's file (locked), and a hidden file of the user's.
  const std::string abandoned = dir.file(".doc.pdf.0123456789ab");
  const std::string live = dir.file(".doc.docx.ba9876543210");
  const std::string users = dir.file(".notes.txt");
  for (const auto& path : {abandoned, live, users}) testing::write_file(path, "partial");
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // A writer killed in the middle of its file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = OutputFile::create(dir.file("killed.pdf"));
    if (file) (void)file->write(std::string(1 << 20, 'x'));
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wait_status));

  ASSERT_TRUE(export_pdf("text", dir.file("doc.pdf")).ok());
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".doc.docx.ba9876543210", ".notes.txt", "doc.pdf"}));
  ::close(held);
}

}  // namespace
}  // namespace tavro::exporting
