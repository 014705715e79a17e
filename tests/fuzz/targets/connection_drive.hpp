#pragma once

// Feeds bytes to one server connection over a socket pair, on a context of
// its own, reads what it answers and runs until the connection is done.

#include <cstddef>
#include <cstdint>

namespace tavro::fuzzing {

enum class Entry { Http1, Http2 };

void drive_connection(Entry entry, const std::uint8_t* data, std::size_t size);

}  // namespace tavro::fuzzing
