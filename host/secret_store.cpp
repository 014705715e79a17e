// Read, store and delete of a secret-store entry. Each call opens its own
// connection and encrypted session and closes both (see secret_service_session.hpp).

#include <string>

#include <libsecret/secret.h>

#include "host/secret_entry.hpp"
#include "host/secret_item_lookup.hpp"
#include "host/secret_service_session.hpp"
#include "host/secret_store_errors.hpp"

namespace tavro::host {

namespace {

// Stored with the value as its MIME type; read_secret ignores it and checks the bytes themselves.
constexpr const char* kContentType = "text/plain";
// An alias that the service resolves to a collection, not a collection's label, so it may resolve
// to nothing.
constexpr const char* kDefaultCollection = "default";

// g_utf8_validate refuses NUL bytes, which are valid UTF-8; check around them.
bool is_utf8(std::string_view bytes) {
  // The bytes a, NUL, b are checked as "a" and then as "b". Empty input, or nothing left after a
  // final NUL, ends the loop and counts as valid.
  while (!bytes.empty()) {
    std::size_t nul = bytes.find('\0');
    std::string_view part = bytes.substr(0, nul);
    if (!g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr)) return false;
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return true;
}

// The version numbers are macros of the libsecret headers, fixed at build time. Only create_item
// sets this label, so a later store into the same item leaves it as it was.
std::string item_label(const SecretEntry& entry) {
  return entry.account + "@" + entry.service + ":default (libsecret v" +
         std::to_string(SECRET_MAJOR_VERSION) + "." + std::to_string(SECRET_MINOR_VERSION) + "." +
         std::to_string(SECRET_MICRO_VERSION) + ")";
}

// SecretValue is a reference-counted boxed type, not a GObject, so it needs its own unref
// function.
struct SecretValueUnref {
  void operator()(SecretValue* value) const {
    if (value) secret_value_unref(value);
  }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The explicit length lets a secret hold NUL bytes and spares the view a terminator.
SecretValuePtr text_value(std::string_view secret) {
  return SecretValuePtr(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kContentType));
}

Status create_item(SecretService* service, const SecretEntry& entry, std::string_view secret) {
  g_autoptr(GError) error = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, kDefaultCollection, SECRET_COLLECTION_NONE, nullptr, &error));
  if (error) return secret_service_error(error);
  if (!collection) return platform_failure("Secret Service: no result found");
  // A locked collection takes no new items, so it is unlocked first; a failed unlock returns here.
  if (secret_collection_get_locked(collection.get())) TRY(unlock_object(service, collection.get()));

  g_autoptr(GHashTable) attributes = entry_attributes(entry);
  std::string label = item_label(entry);
  SecretValuePtr value = text_value(secret);
  // REPLACE overwrites an item with equal attributes, so one that appeared since the lookup is not
  // duplicated.
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, attributes,
                                                      label.c_str(), value.get(),
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
  if (!item) return secret_service_error(error);
  return Ok{};
}

// The session stays open as long as the item is used; the item is null when the
// entry has none.
struct EntryItem {
  // Members are destroyed in reverse order: declared first, the session outlives the item that
  // depends on it.
  std::unique_ptr<SecretServiceSession> session;
  GObjectPtr<SecretItem> item;
};

// A failed lookup returns early and closes the session with it; a lookup that finds nothing
// succeeds with a null item.
Result<EntryItem> open_entry_item(const SecretEntry& entry) {
  auto session = TRY(open_secret_service());
  auto item = TRY(find_entry_item(session->service(), entry));
  return EntryItem{std::move(session), std::move(item)};
}

}  // namespace

Result<std::string> read_secret(const SecretEntry& entry) {
  auto [session, found] = TRY(open_entry_item(entry));
  if (!found) return no_entry_error();

  g_autoptr(GError) error = nullptr;
  if (!secret_item_load_secret_sync(found.get(), nullptr, &error))
    return secret_service_error(error);
  SecretValuePtr value(secret_item_get_secret(found.get()));
  if (!value) return access_failure("Secret Service: object locked");

  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string_view text(bytes, length);
  if (!is_utf8(text)) return make_error(std::string(kNotUtf8Text));
  return std::string(text);
}

Status store_secret(const SecretEntry& entry, std::string_view secret) {
  auto [session, found] = TRY(open_entry_item(entry));
  // Creating reuses the session that the lookup opened.
  if (!found) return create_item(session->service(), entry, secret);

  g_autoptr(GError) error = nullptr;
  SecretValuePtr value = text_value(secret);
  // Replaces the value alone; the item's attributes and label stay.
  if (!secret_item_set_secret_sync(found.get(), value.get(), nullptr, &error))
    return secret_service_error(error);
  return Ok{};
}

Status delete_secret(const SecretEntry& entry) {
  auto [session, found] = TRY(open_entry_item(entry));
  if (!found) return no_entry_error();

  g_autoptr(GError) error = nullptr;
  if (!secret_item_delete_sync(found.get(), nullptr, &error)) return secret_service_error(error);
  return Ok{};
}

}  // namespace tavro::host
