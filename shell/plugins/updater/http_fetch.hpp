#pragma once

// A blocking HTTP GET over libsoup, for a worker thread: its own session per
// call, I/O time-outs, redirects followed by hand so that every hop passes the
// URL policy, and the body handed over piece by piece as it arrives.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tavro::shell::plugins {

using HttpHeader = std::pair<std::string, std::string>;

struct FetchOptions {
  unsigned timeout_seconds = 30;
  unsigned max_redirects = 5;
};

struct BodySink {
  // Called once the final answer's status is known, before any chunk, with the
  // body's length when the server declared it.
  std::function<Status(unsigned status, std::optional<std::uint64_t> length)> start;
  std::function<Status(std::span<const std::uint8_t> chunk)> chunk;
};

// Answers the final status. A sink's failure stops the transfer and is answered
// as it is; network failures are answered with the transport's text.
Result<unsigned> http_get(const std::string& url, const std::vector<HttpHeader>& headers,
                          const FetchOptions& options, const BodySink& sink);

}  // namespace tavro::shell::plugins
