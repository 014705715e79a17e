/*
 * Turns an entry into attributes, searches the secret store with them and accepts at most one
 * match. The search starts with the target attribute and is widened only when that finds nothing.
 * Several matches are an error rather than a choice, because the callers read, replace or delete
 * what is returned. That is settled before unlocking, so an ambiguous entry causes no prompt.
 */
#include "host/secret_item_lookup.hpp"

#include <string>

#include "host/secret_store_errors.hpp"

namespace tavro::host {

namespace {

constexpr const char* kTarget = "default";
constexpr const char* kApplication = "libsecret";

// Owns both the list and a reference to each item in it, so every early return releases them.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

Status search(SecretService* service, GHashTable* attributes, ItemList& found) {
  g_autoptr(GError) error = nullptr;
  // Without SECRET_SEARCH_ALL libsecret returns only the first match, which
  // would hide a duplicate.
  found.items =
      secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return secret_service_error(error);
  return Ok{};
}

// Names the items by path and label; never by their secrets.
std::string describe_matches(GList* items) {
  std::string text;
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    g_autofree gchar* label = secret_item_get_label(item);
    if (!text.empty()) text += ", ";
    text += g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    text += " (";
    text += label ? label : "";
    text += ")";
  }
  return text;
}

}  // namespace

// The table has no destroy functions, since its keys are literals and its values belong to the
// entry or are constants. The caller owns the table itself.
GHashTable* entry_attributes(const SecretEntry& entry) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("username"),
                      const_cast<char*>(entry.account.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(kTarget));
  g_hash_table_insert(attributes, const_cast<char*>("application"),
                      const_cast<char*>(kApplication));
  return attributes;
}

Result<GObjectPtr<SecretItem>> find_entry_item(SecretService* service, const SecretEntry& entry) {
  g_autoptr(GHashTable) attributes = entry_attributes(entry);
  // The client's name is not part of the address: any client's item counts.
  g_hash_table_remove(attributes, "application");

  ItemList found;
  TRY(search(service, attributes, found));
  // An item stored without a target cannot match a search that names one. The list is still null
  // here, so the second search overwrites nothing that needs freeing.
  if (!found.items) {
    g_hash_table_remove(attributes, "target");
    TRY(search(service, attributes, found));
  }

  guint count = g_list_length(found.items);
  // No match is a success holding null, so callers must test the pointer.
  if (count == 0) return GObjectPtr<SecretItem>{};
  if (count > 1)
    return make_error("Entry is matched by " + std::to_string(count) +
                      " credentials: " + describe_matches(found.items));

  auto* item = static_cast<SecretItem*>(found.items->data);
  if (secret_item_get_locked(item)) TRY(unlock_object(service, item));
  // The list drops its references on return; this extra one keeps the item alive.
  return GObjectPtr<SecretItem>(static_cast<SecretItem*>(g_object_ref(item)));
}

Status unlock_object(SecretService* service, gpointer object) {
  // A one-element list on the stack, so only the returned list is freed.
  GList objects{object, nullptr, nullptr};
  GList* unlocked = nullptr;
  g_autoptr(GError) error = nullptr;
  gint count = secret_service_unlock_sync(service, &objects, nullptr, &unlocked, &error);
  g_list_free_full(unlocked, g_object_unref);
  if (error) return secret_service_error(error);
  // No error but nothing unlocked is reported as a dismissed prompt.
  if (count == 0) return access_failure("Secret Service: unlock prompt was dismissed");
  return Ok{};
}

}  // namespace tavro::host
