#pragma once

// Random version-4 UUIDs as text, from the system's random source.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro::host {

using UuidBytes = std::array<std::uint8_t, 16>;

// Fills `buffer` entirely; returns 0 or the errno value of the failure.
using RandomSource = int (*)(void* buffer, std::size_t length);

int system_random(void* buffer, std::size_t length);

// Sets the version (4) and the RFC 4122 variant bits and gives the hyphenated
// lower-case 8-4-4-4-12 text.
std::string uuid_v4_text(UuidBytes bytes);

// A random source that gives no bytes is fatal: the process ends with its text.
std::string new_uuid_v4(RandomSource source = system_random);

}  // namespace tavro::host
