#pragma once

// What one local client may hold of the process: connections, time and body
// memory. One extension posting one 2 MiB page at a time meets none of them.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tavro::extension_server {

struct ServerLimits {
  // Open connections; far below the descriptor limit, so the rest of the
  // program (exports, the database, the web processes) always has descriptors.
  std::size_t max_connections = 256;
  // A connection that sends nothing, before its first request or between two.
  std::chrono::milliseconds idle_timeout{15'000};
  // From the first byte of a request to the end of its header.
  std::chrono::milliseconds header_timeout{10'000};
  // From the end of a header to the end of its body and answer.
  std::chrono::milliseconds body_timeout{20'000};
  // Body bytes held at once over every connection and stream. A body with
  // an announced length that does not fit is refused before any of it is
  // read; one without a length is refused when what has arrived of it no
  // longer fits.
  std::size_t body_budget = 16 * 1024 * 1024;
  // A body counts its announced length against the budget, and at least
  // this much (what holding it costs besides its bytes); a body of unknown
  // length counts this much until its bytes need more. Every place held
  // with tiny or unsent bodies, 256 connections of 8 streams, comes to
  // 8 MiB: half the budget, so such bodies never keep a real page out.
  std::size_t min_body_charge = 4 * 1024;
  std::uint32_t http2_max_streams = 8;
};

}  // namespace tavro::extension_server
