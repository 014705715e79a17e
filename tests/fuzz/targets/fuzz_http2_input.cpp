// Any bytes after the client connection preface of an HTTP/2 connection.

#include "connection_drive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavro::fuzzing::drive_connection(tavro::fuzzing::Entry::Http2, data, size);
  return 0;
}
