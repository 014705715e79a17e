#pragma once

// Runs the real readers (qpdf, poppler, python3-docx, LibreOffice) that check
// the exported files, and gives each test a scratch folder.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::exporting::testing {

struct ToolResult {
  int exit_code = -1;  // -1 when the tool did not end by itself
  bool timed_out = false;
  std::string out;
  std::string err;
};

// An absolute path as it stands, else the name searched on PATH; empty when
// there is no such executable.
std::string find_tool(std::string_view name);

// Runs argv[0] (a path) in a process group of its own; the group is killed
// when the time-out passes.
ToolResult run_tool(const std::vector<std::string>& argv,
                    std::chrono::seconds timeout = std::chrono::seconds(60));

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path() const { return m_path; }
  std::string file(std::string_view name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace tavro::exporting::testing
