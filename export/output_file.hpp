#pragma once

// The export file, written through an 8,192-byte buffer and complete before
// the command answers.
//
// A regular file (or a path where nothing is yet) is never written in place:
// the bytes go to a new file beside it (mode 0666 before the umask, or the
// old file's mode), which is flushed to disk and renamed over the target only
// once complete. A failed export thus removes its new file and leaves the
// target as it was. Anything else that exists at the path (a device, a pipe)
// is written directly, as there is nothing to rename over.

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
  // Without a successful finish, removes the new file.
  ~OutputFile() override;

  Status write(std::string_view bytes) override;
  // Writes what is buffered, makes it durable and puts the file in place;
  // a failure gives the system's text.
  Status finish();

 private:
  OutputFile(int fd, std::string target, std::string fresh)
      : m_fd(fd), m_target(std::move(target)), m_fresh(std::move(fresh)) {}
  Status flush_buffer();
  Status complete();

  int m_fd;
  std::string m_target;
  std::string m_fresh;  // the new file beside the target; empty when writing in place
  std::size_t m_used = 0;
  std::array<char, kWriteBufferSize> m_buffer;
};

}  // namespace tavro::exporting
