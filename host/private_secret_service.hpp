#pragma once

// A SecretService proxy that stays on the connection it is given. libsecret's
// own type moves every proxy onto the process's shared session bus while it is
// constructed; this subtype undoes that before the proxy connects.

#include <libsecret/secret.h>

namespace tavro::host {

// Construct with "g-connection" (plus "g-name", "g-object-path",
// "g-interface-name" and "flags") through g_initable_new.
GType private_secret_service_get_type();

}  // namespace tavro::host
