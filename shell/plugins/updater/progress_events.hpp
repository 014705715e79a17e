#pragma once

// The download's progress, delivered as events on the channel the page named:
//   {"event": "Started", "data": {"contentLength": N}}   (N absent when unknown)
//   {"event": "Progress", "data": {"chunkLength": N}}
//   {"event": "Finished"}
// Emitting happens on the main loop, in the order of the calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/app_services.hpp"

namespace tavro::shell::plugins {

class ProgressEvents {
 public:
  // Without a channel nothing is emitted.
  ProgressEvents(AppHandle app, std::optional<std::string> channel)
      : m_app(std::move(app)), m_channel(std::move(channel)) {}

  void started(std::optional<std::uint64_t> content_length) const;
  void progress(std::size_t chunk_length) const;
  void finished() const;

 private:
  void emit(nlohmann::json payload) const;
  AppHandle m_app;
  std::optional<std::string> m_channel;
};

}  // namespace tavro::shell::plugins
