// The export commands write only where the save dialog answered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/host/command_call.hpp"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

class ExportCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that go on side by side out of each other's directory.
    m_dir = fs::temp_directory_path() / ("tavro-export-commands-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string file(const std::string& name) const { return (m_dir / name).string(); }

  fs::path m_dir;
  // Each test gets a new fixture and so an empty scope; calling allow plays the part of the save
  // dialog.
  shell::plugins::FileScope picked;
};

TEST_F(ExportCommandsTest, OnlyAPathTheDialogAnsweredIsWritten) {
  for (const char* command : {"export_pdf", "export_docx"}) {
    SCOPED_TRACE(command);
    const std::string chosen = file(std::string("chosen-") + command);
    picked.allow(chosen);
    Answer written =
        call_command(command, {{"markdown", "# Title"}, {"path", chosen}}, false, picked);
    EXPECT_TRUE(written.ok) << written.payload;
    EXPECT_GT(fs::file_size(chosen), 0u);

    // The same file spelled another way names a path nobody picked.
    for (const std::string& other :
         {file(std::string("other-") + command), m_dir.string() + "/./chosen-" + command}) {
      // The second path leads to the allowed file through "/./" and is still refused, so a path
      // must match the picked text as it was spelled.
      Answer refused =
          call_command(command, {{"markdown", "# Title"}, {"path", other}}, false, picked);
      EXPECT_TRUE(refused.handled);
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(
          refused.payload,
          "forbidden path: " + other +
              " (only a path answered by the save dialog during this run can be exported to)");
    }
    // The refusal has to come before the file is opened, or an empty file would be left here.
    EXPECT_FALSE(fs::exists(file(std::string("other-") + command)));
  }
}

// A path the system would read only up to its NUL names another file.
TEST_F(ExportCommandsTest, APathHoldingANulIsRefused) {
  for (const char* command : {"export_pdf", "export_docx"}) {
    SCOPED_TRACE(command);
    const std::string with_nul = file("nul") + std::string(1, '\0') + ".pdf";
    // The path is allowed first, so that only the NUL can be the reason for the refusal. Cut at
    // the NUL, it would name the file "nul", which must not appear.
    picked.allow(with_nul);
    Answer refused =
        call_command(command, {{"markdown", "text"}, {"path", with_nul}}, false, picked);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, "invalid path: it holds a NUL character");
    EXPECT_FALSE(fs::exists(file("nul")));
  }
}

}  // namespace
}  // namespace tavro::test
