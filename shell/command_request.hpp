#pragma once

// One call of the page's `invoke`: the command's name, its JSON arguments and the
// one-shot answer. The answer may be given from any thread; the shell carries it
// back to the page on the main loop. A call that every copy of its responder
// leaves unanswered is rejected when the last copy goes, so the page's Promise
// never waits for ever on a handler that forgot it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tavro::shell {

// What a command handler gives back: the value the page's Promise resolves with,
// or the text it rejects with.
using CommandResult = Result<nlohmann::json>;

inline constexpr std::string_view kUnansweredText = "the command ended without an answer";

class Responder {
 public:
  // ok: `payload` is the JSON text of the result; otherwise it is the error text.
  using Sink = std::function<void(bool ok, std::string payload)>;

  explicit Responder(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

  void resolve(const nlohmann::json& value) const { give(true, value.dump()); }
  void reject(std::string text) const { give(false, std::move(text)); }
  // The one way a handler that returns its outcome answers.
  void answer(CommandResult result) const {
    if (!result) return reject(result.error());
    resolve(*result);
  }
  // The same, for a handler that wrote the value's JSON text itself (large reads).
  void answer_text(Result<std::string> json_text) const {
    if (!json_text) return reject(json_text.error());
    give(true, std::move(*json_text));
  }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
      if (!done.load()) sink(false, std::string(kUnansweredText));
    }
    Sink sink;
    std::atomic<bool> done{false};
  };

  void give(bool ok, std::string payload) const {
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
