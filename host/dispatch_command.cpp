#include "host/dispatch_command.hpp"

#include <optional>
#include <string_view>

#include "export/docx_export.hpp"
#include "export/pdf_export.hpp"
#include "host/secret_entry.hpp"
#include "shell/command_args.hpp"

namespace tavro::host {

namespace {

using nlohmann::json;
using shell::CommandResult;

// The page treats an account that holds nothing as empty, so get and delete
// answer null for it rather than fail.
CommandResult get_secret_command(const shell::CommandRequest& request) {
  auto key = TRY(read_string_arg(request, "get_secret", "key"));
  auto entry = TRY(secret_entry(key));
  auto secret = read_secret(entry);
  if (secret) return json(*secret);
  if (secret.error_kind() == ErrorKind::NotFound) return json();
  return std::move(secret).release_error();
}

CommandResult set_secret_command(const shell::CommandRequest& request) {
  auto key = TRY(read_string_arg(request, "set_secret", "key"));
  auto value = TRY(read_string_arg(request, "set_secret", "value"));
  auto entry = TRY(secret_entry(key));
  TRY(store_secret(entry, value));
  return json();
}

CommandResult delete_secret_command(const shell::CommandRequest& request) {
  auto key = TRY(read_string_arg(request, "delete_secret", "key"));
  auto entry = TRY(secret_entry(key));
  auto deleted = delete_secret(entry);
  if (deleted || deleted.error_kind() == ErrorKind::NotFound) return json();
  return std::move(deleted).release_error();
}

// Both exports read `markdown` then `path` and answer once the whole file is
// written. The path comes from the page, so it must be one the save dialog
// answered: a script in the page must not write wherever it likes.
CommandResult export_command(const shell::CommandRequest& request, std::string_view command,
                             const shell::plugins::FileScope& picked,
                             Status (*write)(std::string_view, const std::string&)) {
  auto markdown = TRY(read_string_arg(request, command, "markdown"));
  auto path = TRY(read_string_arg(request, command, "path"));
  // The system would read the path only up to the NUL: another file.
  if (path.find('\0') != std::string::npos)
    return make_error("invalid path: it holds a NUL character");
  TRY(picked.check(path,
                   "only a path answered by the save dialog during this run can be exported to"));
  TRY(write(markdown, path));
  return json();
}

std::optional<CommandResult> run_own_command(const shell::CommandRequest& request,
                                             const shell::plugins::FileScope& picked) {
  const std::string_view name = request.name;
  if (name == "get_secret") return get_secret_command(request);
  if (name == "set_secret") return set_secret_command(request);
  if (name == "delete_secret") return delete_secret_command(request);
  if (name == "export_pdf") return export_command(request, name, picked, exporting::export_pdf);
  if (name == "export_docx") return export_command(request, name, picked, exporting::export_docx);
  return std::nullopt;
}

}  // namespace

bool dispatch_command(shell::CommandRequest& request, const shell::plugins::FileScope& picked) {
  auto result = run_own_command(request, picked);
  if (!result) return false;
  request.respond.answer(std::move(*result));
  return true;
}

}  // namespace tavro::host
