#pragma once

// One account of the application's service in the desktop's secret store. An
// entry is only an address: every operation on it opens its own bus connection
// and encrypted session, so nothing is held between calls.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::host {

inline constexpr std::string_view kSecretService = "com.tavro.app";

struct SecretEntry {
  std::string service;
  std::string account;
};

// Fails when the account cannot be sent over D-Bus as it is (a NUL character or
// bytes that are not UTF-8), which would otherwise address a different account.
Result<SecretEntry> secret_entry(std::string_view account);

// The text of the entry, or the error; a missing entry fails with kind NotFound.
Result<std::string> read_secret(const SecretEntry& entry);
// Replaces the secret of the one matching item, or creates the item.
Status store_secret(const SecretEntry& entry, std::string_view secret);
// Removes the one matching item; a missing entry fails with kind NotFound.
Status delete_secret(const SecretEntry& entry);

}  // namespace tavro::host
