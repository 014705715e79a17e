#include "host/dispatch_command.hpp"

#include <string_view>

#include "export/docx_export.hpp"
#include "export/pdf_export.hpp"
#include "host/secret_entry.hpp"
#include "shell/command_args.hpp"

namespace tavro::host {

namespace {

// The page treats an account that holds nothing as empty, so get and delete
// answer null for it rather than fail.
void get_secret_command(const shell::CommandRequest& request) {
  auto key = read_string_arg(request, "get_secret", "key");
  if (!key) return request.respond.reject(key.error());
  auto entry = secret_entry(*key);
  if (!entry) return request.respond.reject(entry.error());

  auto secret = read_secret(*entry);
  if (secret) return request.respond.resolve(*secret);
  if (is_no_entry(secret.error())) return request.respond.resolve(nullptr);
  request.respond.reject(secret.error());
}

void set_secret_command(const shell::CommandRequest& request) {
  auto key = read_string_arg(request, "set_secret", "key");
  if (!key) return request.respond.reject(key.error());
  auto value = read_string_arg(request, "set_secret", "value");
  if (!value) return request.respond.reject(value.error());
  auto entry = secret_entry(*key);
  if (!entry) return request.respond.reject(entry.error());

  auto stored = store_secret(*entry, *value);
  if (!stored) return request.respond.reject(stored.error());
  request.respond.resolve(nullptr);
}

void delete_secret_command(const shell::CommandRequest& request) {
  auto key = read_string_arg(request, "delete_secret", "key");
  if (!key) return request.respond.reject(key.error());
  auto entry = secret_entry(*key);
  if (!entry) return request.respond.reject(entry.error());

  auto deleted = delete_secret(*entry);
  if (deleted || is_no_entry(deleted.error())) return request.respond.resolve(nullptr);
  request.respond.reject(deleted.error());
}

// Both exports read `markdown` then `path` and answer once the whole file is
// written. The path comes from the page, so it must be one the save dialog
// answered: a script in the page must not write wherever it likes.
void export_command(const shell::CommandRequest& request, std::string_view command,
                    const shell::plugins::FileScope& picked,
                    Status (*write)(std::string_view, const std::string&)) {
  auto markdown = read_string_arg(request, command, "markdown");
  if (!markdown) return request.respond.reject(markdown.error());
  auto path = read_string_arg(request, command, "path");
  if (!path) return request.respond.reject(path.error());
  // The system would read the path only up to the NUL: another file.
  if (path->find('\0') != std::string::npos)
    return request.respond.reject("invalid path: it holds a NUL character");
  if (auto allowed = picked.check(
          *path, "only a path answered by the save dialog during this run can be exported to");
      !allowed)
    return request.respond.reject(allowed.error());

  Status written = write(*markdown, *path);
  if (!written) return request.respond.reject(written.error());
  request.respond.resolve(nullptr);
}

}  // namespace

bool dispatch_command(shell::CommandRequest& request, const shell::plugins::FileScope& picked) {
  const std::string_view name = request.name;
  if (name == "get_secret") {
    get_secret_command(request);
    return true;
  }
  if (name == "set_secret") {
    set_secret_command(request);
    return true;
  }
  if (name == "delete_secret") {
    delete_secret_command(request);
    return true;
  }
  if (name == "export_pdf") {
    export_command(request, name, picked, exporting::export_pdf);
    return true;
  }
  if (name == "export_docx") {
    export_command(request, name, picked, exporting::export_docx);
    return true;
  }
  return false;
}

}  // namespace tavro::host
