#pragma once

// The shell's self-updater, plugin "updater": `check` asks the update endpoint
// whether a newer release is offered, `download_and_install` (or `download`
// and then `install`) fetches its package, verifies the minisign signature
// against the configured key and only then replaces the running AppImage. The
// program is never restarted. Formats and answers: README.md beside this file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/plugins/updater/http_fetch.hpp"
#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/semver.hpp"

namespace tavro::shell::plugins {

struct UpdaterOptions {
  std::string current_version = "1.0.4";
  // The manifest's platform key for this build.
  std::string target = "linux-x86_64";
  FetchOptions fetch;
  std::size_t max_manifest_bytes = 1024 * 1024;
  // The AppImage carries the program with WebKitGTK and GTK, about 100 MB
  // compressed (the web engine alone is 125 MB unpacked); four times that
  // leaves room for growth and still stops a server that would fill the disk.
  std::uint64_t max_package_bytes = 512ull * 1024 * 1024;
};

class StagingFile;

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options = {});
  ~UpdaterPlugin() override;

  std::string_view name() const override { return "updater"; }
  // `config`: {"endpoints": [URL, ...], "pubkey": base64 of the minisign key text}.
  Status initialize(const AppHandle& app, const nlohmann::json& config) override;
  void handle(std::string_view command, CommandRequest request) override;

 private:
  struct Offer {
    std::string version;
    std::string url;
    std::string signature;
  };

  CommandResult run(std::string_view command, const nlohmann::json& args);
  Result<nlohmann::json> check(const nlohmann::json& args);
  Status download(const nlohmann::json& args);
  Status install(const nlohmann::json& args);
  Status download_and_install(const nlohmann::json& args);

  Result<Offer> offer(std::int64_t id, std::string_view command);
  Status fetch_package(const Offer& offer, StagingFile& into,
                       const std::optional<std::string>& channel);
  Status verify_package(const Offer& offer, const std::string& path) const;

  UpdaterOptions m_options;
  AppHandle m_app;
  std::vector<std::string> m_endpoints;
  MinisignPublicKey m_key;
  SemVer m_current;
  bool m_configured = false;

  std::mutex m_mutex;  // guards the offers and the downloads
  std::int64_t m_next_id = 1;
  std::map<std::int64_t, Offer> m_offers;
  std::map<std::int64_t, std::shared_ptr<StagingFile>> m_downloads;
  std::mutex m_install_mutex;  // one replacement of the image at a time
};

PluginPtr make_updater_plugin();
PluginPtr make_updater_plugin(UpdaterOptions options);

}  // namespace tavro::shell::plugins
