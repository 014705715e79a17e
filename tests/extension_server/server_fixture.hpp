#pragma once

// A running server on a free loopback port, with a fake application behind it.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "extension_server/extension_server.hpp"
#include "tests/extension_server/fake_app.hpp"
#include "tests/extension_server/test_client.hpp"

namespace tavro::extension_server::testing {

inline const std::string kToken = "6a1f0c2e-9b7d-4e3a-8c5f-2d4b6e8a0c1f";
inline const std::string kExtensionOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";

struct RunningServer {
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::uint16_t port = free_port();

  explicit RunningServer(const ServerLimits& limits = {}) {
    run_extension_server(ExtensionServerState{app, kToken}, port, limits);
  }
  ~RunningServer() { app->runtime().stop(); }
};

}  // namespace tavro::extension_server::testing
