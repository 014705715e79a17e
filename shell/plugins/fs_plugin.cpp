/*
 * Reads and writes whole text files for the page. Each command passes through the same steps: the
 * name is known, the path argument is a string, and the scope holds that path; only then is the
 * disk touched. The helpers return errors as values, which handle turns into rejections.
 */
#include "shell/plugins/fs_plugin.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/command_args.hpp"
#include "shell/plugins/utf8.hpp"

namespace tavro::shell::plugins {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Result<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read file: " + path + ": " + std::strerror(errno));
  std::ostringstream buffer;
  // Copies the whole file in one step. An empty file sets the fail bit on `buffer`, not on `in`,
  // and so still reads as empty text.
  buffer << in.rdbuf();
  if (in.bad()) return make_error("cannot read file: " + path + ": " + std::strerror(errno));
  std::string text = std::move(buffer).str();
  // As a text decoder would: the mark goes, bytes that are not UTF-8 become U+FFFD.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  // The result can differ from the bytes on disk: writing it back restores neither a dropped mark
  // nor replaced bytes.
  return valid_utf8(text);
}

Status write_text(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return make_error("cannot write file: " + path + ": " + std::strerror(errno));
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes what the stream still buffers, so a full disk may show up only here; the check
  // has to come after it.
  out.close();
  if (!out) return make_error("cannot write file: " + path + ": " + std::strerror(errno));
  return Ok{};
}

}  // namespace

void FsPlugin::handle(std::string_view command, CommandRequest request) {
  if (command != "read_text_file" && command != "write_text_file")
    return request.respond.reject("plugin fs: unknown command " + std::string(command));
  auto path = read_string_arg(request, command, "path");
  if (!path) return request.respond.reject(path.error());
  // Comes before either helper runs, so a refused path is neither opened nor created.
  if (auto allowed = m_scope->check(
          *path, "only files picked in a file dialog during this run can be read or written");
      !allowed)
    return request.respond.reject(allowed.error());
  if (command == "read_text_file") {
    auto text = read_text(*path);
    if (!text) return request.respond.reject(text.error());
    return request.respond.resolve(*text);
  }
  // Read before write_text opens the file, because opening truncates it: a missing or mistyped
  // argument must leave the old contents in place.
  auto contents = read_string_arg(request, command, "contents");
  if (!contents) return request.respond.reject(contents.error());
  if (auto written = write_text(*path, *contents); !written)
    return request.respond.reject(written.error());
  request.respond.resolve(nullptr);
}

}  // namespace tavro::shell::plugins
