#pragma once

// Calls dispatch_command as the shell does and keeps what it answered.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/dispatch_command.hpp"

namespace tavro::test {

struct Answer {
  bool handled = false;
  bool answered = false;
  bool ok = false;
  // The JSON text of the result, or the error text.
  std::string payload;
};

inline Answer call_command(std::string name, nlohmann::json args = nlohmann::json::object(),
                           bool bytes_payload = false,
                           const shell::plugins::FileScope& picked = shell::plugins::FileScope{}) {
  auto answer = std::make_shared<Answer>();
  shell::CommandRequest request{std::move(name), std::move(args), bytes_payload,
                                shell::Responder([answer](bool ok, std::string payload) {
                                  answer->answered = true;
                                  answer->ok = ok;
                                  answer->payload = std::move(payload);
                                })};
  answer->handled = host::dispatch_command(request, picked);
  // Taken before the request goes: a dropped responder answers by itself.
  return *answer;
}

}  // namespace tavro::test
