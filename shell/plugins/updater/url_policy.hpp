#pragma once

#include <string>

#include "common/result.hpp"

namespace tavro::shell::plugins {

// The updater talks HTTPS only; plain HTTP is allowed to a loopback host
// (127.0.0.0/8, ::1, localhost), where nothing crosses the network.
Status check_update_url(const std::string& url);

}  // namespace tavro::shell::plugins
