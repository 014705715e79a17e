#pragma once

// The plugin "opener": addresses opened in the system's browser.
//
//   open_url {url}  -> null; refused unless the scheme is mailto, tel, http or https

#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/plugin.hpp"

namespace tavro::shell::plugins {

// True when the opener's scope ("mailto:*", "tel:*", "http://*", "https://*")
// allows the address, judged on its parsed form rather than its text.
bool opener_allows(const std::string& url);

// Hands the address to the desktop's default handler.
Status launch_default_for_uri(const std::string& url);

class OpenerPlugin final : public Plugin {
 public:
  using Launcher = std::function<Status(const std::string& url)>;

  OpenerPlugin() : m_launch(launch_default_for_uri) {}
  explicit OpenerPlugin(Launcher launch) : m_launch(std::move(launch)) {}
  std::string_view name() const override { return "opener"; }
  void handle(std::string_view command, CommandRequest request) override;

 private:
  Launcher m_launch;
};

}  // namespace tavro::shell::plugins
