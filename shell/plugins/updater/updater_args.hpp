#pragma once

// The arguments of the updater's commands, checked before anything is fetched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "shell/plugins/updater/http_fetch.hpp"

namespace tavro::shell::plugins {

// `headers`: absent, or a list of [name, value] pairs of texts.
Result<std::vector<HttpHeader>> headers_arg(const nlohmann::json& args, std::string_view command);

// `update`: an update record as `check` answered it, or its `rid`.
Result<std::int64_t> update_arg(const nlohmann::json& args, std::string_view command);

// `channel`: absent, or the name of the event that carries the progress.
Result<std::optional<std::string>> channel_arg(const nlohmann::json& args,
                                               std::string_view command);

}  // namespace tavro::shell::plugins
