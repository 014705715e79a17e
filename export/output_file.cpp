#include "export/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace tavro::exporting {

namespace {

constexpr std::size_t kSuffixDigits = 12;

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

std::string directory_of(const std::string& target) {
  const auto slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash + 1);
}

// ".NAME.XXXXXXXXXXXX" in the target's directory: the same file system, so
// the rename is atomic, and hidden while it is there.
std::string fresh_name(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  unsigned char bytes[kSuffixDigits / 2] = {};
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

bool is_fresh_name(std::string_view name) {
  if (name.size() < kSuffixDigits + 3 || name.front() != '.') return false;
  const std::size_t dot = name.size() - kSuffixDigits - 1;
  if (name[dot] != '.') return false;
  for (char c : name.substr(dot + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A new file of a writer that died (kill -9, power loss) stays behind under
// its hidden name. A live writer holds its file locked, so one that can be
// locked has no writer left.
void remove_abandoned_files(const std::string& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  const int dir_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_fresh_name(entry->d_name)) continue;
    // Looked at before it is opened: opening a device can do something.
    struct stat seen {};
    if (::fstatat(dir_fd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
      continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      (void)::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
}

// An unnamed file in `dir`, locked before it ever gets a name; -1 with errno
// when the file system cannot make one, or when /proc (through which it gets
// its name) is missing.
int open_unnamed(const std::string& dir) {
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) (void)::flock(fd, LOCK_EX);
  return fd;
}

bool unnamed_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
  auto file = open_beside(path);
  if (!file) return make_error("cannot create file: " + file.error());
  return file;
}

Result<OutputFile> OutputFile::open_beside(const std::string& path) {
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return make_error(system_text(EISDIR));
  if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    return make_error("not a regular file");
  // A file we could not write in place is not ours to replace either.
  if (exists && S_ISREG(existing.st_mode) && ::access(path.c_str(), W_OK) != 0)
    return make_error(system_text(errno));
  // A link is replaced by the new file, which takes the linked file's mode
  // when that is a regular file (stat only looks, it opens nothing).
  struct stat linked {};
  const bool keep_mode =
      exists && (S_ISREG(existing.st_mode) ||
                 (::stat(path.c_str(), &linked) == 0 && S_ISREG(linked.st_mode)));
  const mode_t mode = (S_ISREG(existing.st_mode) ? existing.st_mode : linked.st_mode) & 07777;

  const std::string dir = directory_of(path);
  remove_abandoned_files(dir);
  if (const int fd = open_unnamed(dir); fd >= 0) {
    if (keep_mode) (void)::fchmod(fd, mode);
    return OutputFile(fd, path, "");
  } else if (!unnamed_unsupported(errno)) {
    return make_error(system_text(errno));
  }
  for (int attempt = 0;; ++attempt) {
    std::string fresh = fresh_name(path);
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      return make_error(system_text(errno));
    }
    (void)::flock(fd, LOCK_EX);
    if (keep_mode) (void)::fchmod(fd, mode);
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
  if (!m_fresh.empty()) ::unlink(m_fresh.c_str());
  if (m_fd >= 0) ::close(m_fd);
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
  if (::fsync(m_fd) != 0) return make_error(system_text(errno));
  if (m_fresh.empty()) {
    // The unnamed file gets its hidden name only now, still locked.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0;; ++attempt) {
      std::string fresh = fresh_name(m_target);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        m_fresh = std::move(fresh);
        break;
      }
      if (errno != EEXIST || attempt >= 8) return make_error(system_text(errno));
    }
  }
  if (::rename(m_fresh.c_str(), m_target.c_str()) != 0) return make_error(system_text(errno));
  m_fresh.clear();
  // Closed only once in place: the lock tells a live writer from an abandoned file.
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return make_error(system_text(errno));
  return Ok{};
}

Status OutputFile::finish() {
  Status done = complete();
  // The destructor would too; done here, a failed export leaves nothing behind
  // by the time the command answers.
  if (!m_fresh.empty()) {
    ::unlink(m_fresh.c_str());
    m_fresh.clear();
  }
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  return done;
}

}  // namespace tavro::exporting
