#include "export/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error("cannot create file: " + system_text(errno));
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_fd(other.m_fd), m_used(other.m_used) {
  std::memcpy(m_buffer.data(), other.m_buffer.data(), m_used);
  other.m_fd = -1;
  other.m_used = 0;
}

OutputFile::~OutputFile() {
  if (m_fd >= 0) ::close(m_fd);
}

Status OutputFile::write(std::string_view bytes) {
  if (m_used + bytes.size() <= m_buffer.size()) {
    std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
    return Ok{};
  }
  if (auto flushed = flush_buffer(); !flushed) return flushed;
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

Status OutputFile::finish() {
  Status flushed = flush_buffer();
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0 && flushed) return make_error(system_text(errno));
  return flushed;
}

}  // namespace tavro::exporting
