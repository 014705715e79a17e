/*
 * Owns a newly created file through its descriptor and its path. Callers fill it with writes or
 * copies and may then rename it over a target. Until that rename succeeds the destructor deletes
 * the file, so each early return in a caller also cleans up; an empty path marks that there is
 * nothing left to delete.
 */
#include "shell/plugins/updater/staging_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <glib.h>

namespace tavro::shell::plugins {

namespace {

std::string last_error() {
  return std::strerror(errno);
}

}  // namespace

Result<StagingFile> StagingFile::create_beside(const std::string& target_path) {
  std::filesystem::path target(target_path);
  // For "/opt/App" the pattern is "/opt/.App.update-XXXXXX".
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkostemp writes the chosen name over the X's, so it needs a writable, terminated buffer, from
  // which the final path is then read.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return make_error("cannot create a file beside " + target_path + ": " + last_error());
  return StagingFile(fd, name.data());
}

Result<StagingFile> StagingFile::create_temporary() {
  std::string pattern = std::string(g_get_tmp_dir()) + "/tavro-update-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return make_error("cannot create a temporary file: " + last_error());
  return StagingFile(fd, name.data());
}

StagingFile::StagingFile(StagingFile&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
  // Both are reset so that the moved-from object's destructor neither closes the descriptor nor
  // deletes the file now owned here.
  other.m_fd = -1;
  other.m_path.clear();
}

StagingFile::~StagingFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

Status StagingFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error("cannot write " + m_path + ": " + last_error());
    // write may take fewer bytes than asked; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Ok{};
}

Status StagingFile::copy_from(const std::string& source) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return make_error("cannot read " + source + ": " + last_error());
  std::array<std::uint8_t, 64 * 1024> buffer{};
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The text is built before close, which may overwrite errno.
      std::string text = "cannot read " + source + ": " + last_error();
      ::close(in);
      return make_error(text);
    }
    if (n == 0) break;
    if (Status s = write({buffer.data(), static_cast<std::size_t>(n)}); !s) {
      ::close(in);
      return s;
    }
  }
  ::close(in);
  return Ok{};
}

Status StagingFile::sync() {
  if (::fsync(m_fd) != 0) return make_error("cannot write " + m_path + ": " + last_error());
  return Ok{};
}

Status StagingFile::replace(const std::string& target, mode_t mode) {
  // Bytes and mode are settled before the rename, so the target's name never leads to a
  // half-written file or one with the temporary mode. If a step up to the rename fails, the path
  // is still set and the destructor deletes the file.
  TRY(sync());
  if (::fchmod(m_fd, mode) != 0)
    return make_error("cannot set the mode of " + m_path + ": " + last_error());
  if (::rename(m_path.c_str(), target.c_str()) != 0)
    return make_error("cannot replace " + target + ": " + last_error());
  // The old name no longer exists; clearing it stops the destructor from unlinking it.
  m_path.clear();
  ::close(m_fd);
  m_fd = -1;
  // Make the rename itself durable.
  std::string dir = std::filesystem::path(target).parent_path().string();
  // Best effort: the target is already replaced, so a failure here is not reported.
  if (int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Ok{};
}

}  // namespace tavro::shell::plugins
