#pragma once

// The texts the secret store fails with. Faults of the bus or the service carry
// the "Platform secure storage failure: " prefix; refusals of access (a locked
// item, a dismissed prompt) carry "Couldn't access platform secure storage: ".
// No text ever holds a secret.

#include <string_view>

#include <glib.h>

#include "common/result.hpp"

namespace tavro::host {

inline constexpr std::string_view kNotUtf8Text = "Data is not UTF-8 encoded";

// The account holds nothing: of kind NotFound, as the commands answer it with null.
Error no_entry_error();
Error platform_failure(std::string_view detail);
Error access_failure(std::string_view detail);

// The text for an error of GDBus or libsecret.
Error secret_service_error(const GError* error);

}  // namespace tavro::host
