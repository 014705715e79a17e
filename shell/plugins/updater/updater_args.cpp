/*
 * Extracts typed values from the JSON arguments of a command, answering an error that names the
 * argument and the command when the form is wrong. Absent and null count as the same: headers and
 * channel then take an empty default, while the update id is required.
 */
#include "shell/plugins/updater/updater_args.hpp"

#include <algorithm>
#include <cstring>

#include "shell/command_args.hpp"

namespace tavro::shell::plugins {

namespace {

Error invalid(std::string_view name, std::string_view command, std::string_view why) {
  return invalid_args(command, name, why);
}

bool is_token(const std::string& name) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

// A value that could end the header line would let the page write its own headers.
bool is_header_value(const std::string& value) {
  // The length is given explicitly because the set contains a NUL, at which a plain C string would
  // end.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The pointer leads into `args` and is valid only as long as that is. Arguments that are not an
// object are treated as having no members.
const nlohmann::json* member(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

Result<std::vector<HttpHeader>> headers_arg(const nlohmann::json& args, std::string_view command) {
  std::vector<HttpHeader> headers;
  const nlohmann::json* list = member(args, "headers");
  if (!list) return headers;
  if (!list->is_array())
    return invalid("headers", command, "expected a list of [name, value] pairs");
  for (const auto& pair : *list) {
    // One bad pair refuses the whole list; none is skipped silently.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return invalid("headers", command, "expected a list of [name, value] pairs");
    auto name = pair[0].get<std::string>();
    auto value = pair[1].get<std::string>();
    // The name is checked before it is quoted in the next error and before both texts are moved
    // into the list.
    if (!is_token(name)) return invalid("headers", command, "`" + name + "` is not a header name");
    if (!is_header_value(value))
      return invalid("headers", command, "the value of `" + name + "` holds a line break");
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

Result<std::int64_t> update_arg(const nlohmann::json& args, std::string_view command) {
  const nlohmann::json* update = member(args, "update");
  // Both {"update": 7} and {"update": {"rid": 7}} give 7. A record without a `rid` leaves a null
  // pointer and is refused below, as is 7.0, which JSON holds as a float.
  if (update && update->is_object()) update = member(*update, "rid");
  if (!update || !update->is_number_integer())
    return invalid("update", command, "expected an update record or its `rid`");
  return update->get<std::int64_t>();
}

Result<std::optional<std::string>> channel_arg(const nlohmann::json& args,
                                               std::string_view command) {
  const nlohmann::json* channel = member(args, "channel");
  if (!channel) return std::optional<std::string>{};
  // An empty name is an error, not a way to ask for no events.
  if (!channel->is_string() || channel->get<std::string>().empty())
    return invalid("channel", command, "expected an event name");
  return std::optional<std::string>{channel->get<std::string>()};
}

}  // namespace tavro::shell::plugins
