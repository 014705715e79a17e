#pragma once

#include <string>

#include "shell/app_services.hpp"

namespace tavro::extension_server {

// What the server runs with; each request gets its own copy.
struct ExtensionServerState {
  shell::AppHandle app;
  std::string token;
};

}  // namespace tavro::extension_server
