#include "host/extension_token.hpp"

#include "host/secret_entry.hpp"

namespace tavro::host {

std::string extension_token(RandomSource source) {
  auto entry = secret_entry(kExtensionTokenAccount);
  if (!entry) return new_uuid_v4(source);

  // Any read failure (a dismissed unlock prompt included) gives a new token; if
  // it can be stored it replaces the old one.
  auto stored = read_secret(*entry);
  if (stored && !stored->empty()) return std::move(*stored);

  std::string token = new_uuid_v4(source);
  (void)store_secret(*entry, token);
  return token;
}

}  // namespace tavro::host
