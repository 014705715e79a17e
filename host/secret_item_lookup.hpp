#pragma once

// Finding the one item of the secret store that an entry addresses.

#include <libsecret/secret.h>

#include "common/gobject_ptr.hpp"
#include "common/result.hpp"
#include "host/secret_entry.hpp"

namespace tavro::host {

// The attributes an item of the entry is stored with. The strings are borrowed
// from `entry`, which must outlive the table.
GHashTable* entry_attributes(const SecretEntry& entry);

// The single item matching the entry, unlocked; null when there is none. Items
// stored without `target` are found when no item has one.
Result<GObjectPtr<SecretItem>> find_entry_item(SecretService* service, const SecretEntry& entry);

// Unlocks a locked item or collection, which may make the desktop ask the user.
Status unlock_object(SecretService* service, gpointer object);

}  // namespace tavro::host
