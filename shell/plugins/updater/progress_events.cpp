/*
 * Builds one JSON payload for each stage of a download and posts it to the main loop, where it is
 * emitted on the channel; without an app or a channel the payload is dropped.
 */
#include "shell/plugins/updater/progress_events.hpp"

namespace tavro::shell::plugins {

void ProgressEvents::started(std::optional<std::uint64_t> content_length) const {
  nlohmann::json data = nlohmann::json::object();
  if (content_length) data["contentLength"] = *content_length;
  emit({{"event", "Started"}, {"data", std::move(data)}});
}

void ProgressEvents::progress(std::size_t chunk_length) const {
  emit({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
}

void ProgressEvents::finished() const {
  emit({{"event", "Finished"}});
}

void ProgressEvents::emit(nlohmann::json payload) const {
  if (!m_app || !m_channel) return;
  // Captures copies and not `this`, since the lambda may run after this object is gone.
  m_app->post_to_main([app = m_app, channel = *m_channel, payload = std::move(payload)] {
    app->emit_all(channel, payload);
  });
}

}  // namespace tavro::shell::plugins
