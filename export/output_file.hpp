#pragma once

// The export file, written through an 8,192-byte buffer and complete before
// the command answers.
//
// The target is never written in place: the bytes go to a new file beside it
// (mode 0666 before the umask, or the old file's mode), which is flushed to
// disk and renamed over the target only once complete. A failed write thus
// leaves the target as it was, and a symbolic link at the target is replaced
// rather than followed. Anything else at the path (a directory, a pipe, a
// socket, a device) is refused before it is opened: opening a pipe for writing
// waits for a reader, and the exports run on the main thread.
//
// The new file has no name while it is written where the file system allows
// (O_TMPFILE), so a killed program leaves nothing behind; elsewhere it is
// ".NAME.XXXXXXXXXXXX", locked while written, and the next file created in
// that folder removes such files that no live writer holds.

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
  // As create, with the bare reason, for callers with a prefix of their own.
  static Result<OutputFile> open_beside(const std::string& path);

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
  std::string m_fresh;  // the new file's name beside the target; empty while it has none
  std::size_t m_used = 0;
  std::array<char, kWriteBufferSize> m_buffer;
};

}  // namespace tavro::exporting
