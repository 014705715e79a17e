#pragma once

// The page's `invoke` arrives as JSON text: {cmd, args} or {cmd, bytes: true}.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavro::shell {

struct CommandMessage {
  std::string cmd;
  nlohmann::json args;  // an empty object when none came
  bool bytes = false;
};

// Nothing for text that is not such a message. Half of a UTF-16 pair on its
// own anywhere in the text is read as U+FFFD: no value the page sends can make
// the whole command fail.
std::optional<CommandMessage> parse_command_message(std::string text);

}  // namespace tavro::shell
