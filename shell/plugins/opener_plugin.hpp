#pragma once

// The plugin "opener": addresses opened in the system's browser.
//
//   open_url {url}             -> null; refused unless the scheme is mailto, tel, http or https
//   reveal_item_in_dir {path}  -> null; the file manager shows the item; refused unless a
//                                 file dialog answered the path during this run

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/plugin.hpp"
#include "shell/plugins/file_scope.hpp"
#include "shell/plugins/reveal_item.hpp"

namespace tavro::shell::plugins {

// True when the opener's scope ("mailto:*", "tel:*", "http://*", "https://*")
// allows the address, judged on its parsed form rather than its text.
bool opener_allows(const std::string& url);

// Hands the address to the desktop's default handler.
Status launch_default_for_uri(const std::string& url);

class OpenerPlugin final : public Plugin {
 public:
  using Launcher = std::function<Status(const std::string& url)>;
  using Revealer = std::function<Status(const std::string& path)>;

  explicit OpenerPlugin(std::shared_ptr<const FileScope> scope,
                        Launcher launch = launch_default_for_uri,
                        Revealer reveal = reveal_item_in_dir)
      : m_scope(std::move(scope)), m_launch(std::move(launch)), m_reveal(std::move(reveal)) {}
  std::string_view name() const override { return "opener"; }
  void handle(std::string_view command, CommandRequest request) override;

 private:
  CommandResult run(std::string_view command, const CommandRequest& request) const;
  CommandResult open_url(std::string_view command, const CommandRequest& request) const;
  CommandResult reveal(std::string_view command, const CommandRequest& request) const;

  std::shared_ptr<const FileScope> m_scope;
  Launcher m_launch;
  Revealer m_reveal;
};

}  // namespace tavro::shell::plugins
