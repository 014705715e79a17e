#pragma once

#include <string>

#include "shell/plugin.hpp"

namespace tavro::shell::plugins {

// A registered plugin slot whose commands are not built yet.
class NotImplementedPlugin final : public Plugin {
 public:
  explicit NotImplementedPlugin(std::string name) : m_name(std::move(name)) {}
  std::string_view name() const override { return m_name; }
  void handle(std::string_view command, CommandRequest request) override {
    request.respond.reject("plugin " + m_name + ": command " + std::string(command) +
                           " is not implemented");
  }

 private:
  std::string m_name;
};

}  // namespace tavro::shell::plugins
