#pragma once

// The export file: created (mode 0666 before the umask) or emptied, written
// through an 8,192-byte buffer and closed before the command answers.

#include <array>
#include <cstddef>
#include <string>

#include "common/result.hpp"
#include "export/byte_sink.hpp"

namespace tavro::exporting {

inline constexpr std::size_t kWriteBufferSize = 8192;

class OutputFile final : public ByteSink {
 public:
  // Fails with "cannot create file: " and the system's text.
  static Result<OutputFile> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile() override;

  Status write(std::string_view bytes) override;
  // Writes what is buffered and closes the file; a failure gives the system's text.
  Status finish();

 private:
  explicit OutputFile(int fd) : m_fd(fd) {}
  Status flush_buffer();

  int m_fd;
  std::size_t m_used = 0;
  std::array<char, kWriteBufferSize> m_buffer;
};

}  // namespace tavro::exporting
