// Both exports replace their target only with a complete file.

#include "export/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "export/docx_export.hpp"
#include "export/pdf_export.hpp"
#include "tests/export/tool_run.hpp"

namespace tavro::exporting {
namespace {

using testing::ScratchDir;

// Writes past `bytes` fail with EFBIG, as a full disk fails them with ENOSPC:
// a real failing write, for this process only.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return EFBIG, which the export can report.
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    // Only the soft limit drops. The hard limit stays as it was, because an unprivileged process
    // could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    // The handler comes back after the limit, so no write can meet the low limit while the signal
    // would still kill the process.
    std::signal(SIGXFSZ, m_signal);
  }

 private:
  rlimit m_saved{};
  void (*m_signal)(int) = nullptr;
};

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so sorting makes the list comparable. A leftover
  // temporary file would show up as an extra name.
  std::sort(names.begin(), names.end());
  return names;
}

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

TEST(OutputFile, ALinkAtTheTargetIsReplacedNotFollowedAndAModeIsKept) {
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    const std::string elsewhere = dir.file("elsewhere.txt");
    testing::write_file(elsewhere, "not to be touched");
    const std::string link = dir.file(std::string("link.") + e.name);
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    ASSERT_TRUE(e.write("text", link).ok());
    EXPECT_EQ(testing::read_file(elsewhere), "not to be touched");
    // symlink_status looks at the name itself; a plain status would follow a surviving link to
    // elsewhere.txt and pass wrongly.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));

    const std::string kept = dir.file(std::string("kept.") + e.name);
    testing::write_file(kept, "old");
    // A new file under the common umask 022 would get 0644, so finding 0604 afterwards shows that
    // the old file's mode was carried over.
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    ASSERT_TRUE(e.write("text", kept).ok());
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
  }
}

}  // namespace
}  // namespace tavro::exporting
