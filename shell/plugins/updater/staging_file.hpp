#pragma once

// A new file that is filled, then either moved over its target in one rename or
// removed when it is dropped, so that a failed update leaves nothing behind.

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace tavro::shell::plugins {

class StagingFile {
 public:
  // In the target's own directory, so that the final rename is atomic.
  static Result<StagingFile> create_beside(const std::string& target_path);
  // In the temporary directory, readable by this user only.
  static Result<StagingFile> create_temporary();

  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&&) = delete;
  StagingFile(const StagingFile&) = delete;
  ~StagingFile();

  const std::string& path() const { return m_path; }
  Status write(std::span<const std::uint8_t> bytes);
  // Appends another file's bytes.
  Status copy_from(const std::string& source);
  // Flushes the bytes to disk.
  Status sync();
  // Gives the file `mode` and renames it over `target`; the file is then kept.
  Status replace(const std::string& target, mode_t mode);

 private:
  StagingFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd = -1;
  std::string m_path;
};

}  // namespace tavro::shell::plugins
