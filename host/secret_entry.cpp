#include "host/secret_entry.hpp"

#include <glib.h>

#include "host/secret_store_errors.hpp"

namespace tavro::host {

Result<SecretEntry> secret_entry(std::string_view account) {
  // D-Bus strings are UTF-8 without NUL; a NUL would cut the account short.
  if (!g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr))
    return platform_failure("the account name holds a NUL character or is not UTF-8");
  return SecretEntry{std::string(kSecretService), std::string(account)};
}

}  // namespace tavro::host
