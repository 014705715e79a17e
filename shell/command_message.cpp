/*
 * Parses the page's message text once lone surrogate escapes have been replaced, and hands back
 * its command name with either JSON arguments or the bytes flag.
 */
#include "shell/command_message.hpp"

#include "common/json_surrogates.hpp"

namespace tavro::shell {

std::optional<CommandMessage> parse_command_message(std::string text) {
  replace_lone_surrogate_escapes(text);
  // Exceptions are off: malformed text gives a discarded value, which the object test refuses.
  nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  auto cmd = body.find("cmd");
  if (cmd == body.end() || !cmd->is_string()) return std::nullopt;
  CommandMessage message{cmd->get<std::string>(), nlohmann::json::object(), false};
  if (body.value("bytes", false))
    message.bytes = true;
  else if (auto args = body.find("args"); args != body.end())
    message.args = std::move(*args);
  return message;
}

}  // namespace tavro::shell
