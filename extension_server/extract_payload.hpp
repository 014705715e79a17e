#pragma once

// The page the browser extension hands over: the body of POST /extract and the
// payload of the extract event.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavro::extension_server {

struct ExtractPayload {
  std::string html;
  std::optional<std::string> source_url;
  std::optional<std::string> source_title;
};

// The event payload: all three members in this order, absent ones as null.
inline nlohmann::ordered_json to_event_json(ExtractPayload payload) {
  auto optional_text = [](std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(std::move(*text)) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["html"] = std::move(payload.html);
  out["source_url"] = optional_text(payload.source_url);
  out["source_title"] = optional_text(payload.source_title);
  return out;
}

}  // namespace tavro::extension_server
