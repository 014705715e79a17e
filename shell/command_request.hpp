#pragma once

// One call of the page's `invoke`: the command's name, its JSON arguments and the
// one-shot answer. The answer may be given from any thread; the shell carries it
// back to the page on the main loop.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavro::shell {

class Responder {
 public:
  // ok: `payload` is the JSON text of the result; otherwise it is the error text.
  using Sink = std::function<void(bool ok, std::string payload)>;

  explicit Responder(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

  void resolve(const nlohmann::json& value) const { answer(true, value.dump()); }
  void reject(std::string text) const { answer(false, std::move(text)); }
  bool answered() const { return m_state->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };

  void answer(bool ok, std::string payload) const {
    if (m_state->done.exchange(true)) return;
    m_state->sink(ok, std::move(payload));
  }

  std::shared_ptr<State> m_state;
};

struct CommandRequest {
  std::string name;
  // The arguments object; ignored when the page sent raw bytes instead.
  nlohmann::json args = nlohmann::json::object();
  bool bytes_payload = false;
  Responder respond;
};

}  // namespace tavro::shell
