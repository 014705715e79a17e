#pragma once

// The shared secret the browser extension presents to the extension server.

#include <string>
#include <string_view>

#include "host/uuid_v4.hpp"

namespace tavro::host {

inline constexpr std::string_view kExtensionTokenAccount = "extension_token";

// The token for this run: the stored one when it is not empty, else a new
// random UUID, which is stored. Never fails: without a working secret store the
// token simply lives for this run only.
std::string extension_token(RandomSource source = system_random);

}  // namespace tavro::host
