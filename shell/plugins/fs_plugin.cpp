#include "shell/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/output_file.hpp"
#include "shell/command_args.hpp"
#include "shell/plugins/utf8.hpp"

namespace tavro::shell::plugins {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Result<std::string> read_text(const std::string& path) {
  auto failed = [&path](std::string_view why) {
    return make_error("cannot read file: " + path + ": " + std::string(why));
  };
  // Only a regular file is read. A pipe would hold a worker until something
  // wrote to it, so the open does not wait, and what it opened (the path may
  // have changed since the look) is checked again.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return failed("not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(std::strerror(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failed("not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failed(std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // As a text decoder would: the mark goes, bytes that are not UTF-8 become U+FFFD.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return valid_utf8(text);
}

// As the exports write: a complete new file renamed over the old one.
Status write_text(const std::string& path, const std::string& contents) {
  auto failed = [&path](const std::string& why) {
    return make_error("cannot write file: " + path + ": " + why);
  };
  auto file = exporting::OutputFile::open_beside(path);
  if (!file) return failed(file.error());
  Status written = file->write(contents);
  if (written) written = file->finish();
  if (!written) return failed(written.error());
  return Ok{};
}

}  // namespace

void FsPlugin::handle(std::string_view command, CommandRequest request) {
  request.respond.answer(run(command, request));
}

CommandResult FsPlugin::run(std::string_view command, const CommandRequest& request) {
  if (command != "read_text_file" && command != "write_text_file")
    return make_error("plugin fs: unknown command " + std::string(command));
  auto path = TRY(read_string_arg(request, command, "path"));
  // The scope holds whole strings, the system would stop at the NUL: another file.
  if (path.find('\0') != std::string::npos)
    return make_error("invalid path: it holds a NUL character");
  TRY(m_scope->check(path,
                     "only files picked in a file dialog during this run can be read or written"));
  if (command == "read_text_file") return nlohmann::json(TRY(read_text(path)));
  auto contents = TRY(read_string_arg(request, command, "contents"));
  TRY(write_text(path, contents));
  return nlohmann::json();
}

}  // namespace tavro::shell::plugins
