// Any bytes as the input of an HTTP/1.1 connection: header, body, pipelining.

#include "connection_drive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavro::fuzzing::drive_connection(tavro::fuzzing::Entry::Http1, data, size);
  return 0;
}
