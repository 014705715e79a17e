#include "export/output_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace tavro::exporting {

namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(system_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

// ".NAME.XXXXXXXX" in the target's directory: the same file system, so the
// rename is atomic, and hidden while it is written.
std::string fresh_name(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto fallback =
        static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
    std::memcpy(bytes, &fallback, sizeof fallback);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char b : bytes) {
    suffix += kDigits[b >> 4];
    suffix += kDigits[b & 15];
  }
  return dir + "." + base + "." + suffix;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return make_error("cannot create file: " + system_text(errno));
    return OutputFile(fd, path, "");
  }
  // A file we could not write in place is not ours to replace either.
  if (exists && ::access(path.c_str(), W_OK) != 0)
    return make_error("cannot create file: " + system_text(errno));
  for (int attempt = 0;; ++attempt) {
    std::string fresh = fresh_name(path);
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      return make_error("cannot create file: " + system_text(errno));
    }
    if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
    return OutputFile(fd, path, std::move(fresh));
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_fd(other.m_fd),
      m_target(std::move(other.m_target)),
      m_fresh(std::move(other.m_fresh)),
      m_used(other.m_used) {
  std::memcpy(m_buffer.data(), other.m_buffer.data(), m_used);
  other.m_fd = -1;
  other.m_fresh.clear();
  other.m_used = 0;
}

OutputFile::~OutputFile() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_fresh.empty()) ::unlink(m_fresh.c_str());
}

Status OutputFile::write(std::string_view bytes) {
  if (m_used + bytes.size() <= m_buffer.size()) {
    std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
    return Ok{};
  }
  TRY(flush_buffer());
  // A piece as large as the buffer gains nothing from being copied into it.
  if (bytes.size() >= m_buffer.size()) return write_all(m_fd, bytes);
  std::memcpy(m_buffer.data(), bytes.data(), bytes.size());
  m_used = bytes.size();
  return Ok{};
}

Status OutputFile::flush_buffer() {
  const std::size_t used = m_used;
  m_used = 0;
  return write_all(m_fd, std::string_view(m_buffer.data(), used));
}

Status OutputFile::complete() {
  TRY(flush_buffer());
  // On disk before it takes the old file's place, so a crash never leaves an
  // empty file under the target's name.
  if (!m_fresh.empty() && ::fsync(m_fd) != 0) return make_error(system_text(errno));
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return make_error(system_text(errno));
  if (m_fresh.empty()) return Ok{};
  if (::rename(m_fresh.c_str(), m_target.c_str()) != 0) return make_error(system_text(errno));
  m_fresh.clear();
  return Ok{};
}

Status OutputFile::finish() {
  Status done = complete();
  // The destructor would too; done here, a failed export leaves nothing behind
  // by the time the command answers.
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_fresh.empty()) {
    ::unlink(m_fresh.c_str());
    m_fresh.clear();
  }
  return done;
}

}  // namespace tavro::exporting
