#include "host/dispatch_command.hpp"

#include <string_view>

#include "host/command_args.hpp"
#include "host/secret_entry.hpp"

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

}  // namespace

bool dispatch_command(shell::CommandRequest& request) {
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
  return false;
}

}  // namespace tavro::host
