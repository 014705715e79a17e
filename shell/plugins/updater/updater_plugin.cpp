#include "shell/plugins/updater/updater_plugin.hpp"

#include <string_view>

#include "shell/plugins/updater/app_image.hpp"
#include "shell/plugins/updater/progress_events.hpp"
#include "shell/plugins/updater/staging_file.hpp"
#include "shell/plugins/updater/update_manifest.hpp"
#include "shell/plugins/updater/updater_args.hpp"
#include "shell/plugins/updater/url_policy.hpp"

namespace tavro::shell::plugins {

namespace {

// The commands that only act resolve with null.
CommandResult null_or_error(Status status) {
  TRY(std::move(status));
  return nlohmann::json();
}

constexpr std::string_view kCheckFailed = "cannot check for updates: ";
constexpr std::string_view kDownloadFailed = "cannot download the update: ";
constexpr std::string_view kVerifyFailed = "cannot verify the update: ";
constexpr std::string_view kInstallFailed = "cannot install the update: ";

Error failed(std::string_view prefix, const std::string& why) {
  return make_error(std::string(prefix) + why);
}

nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(UpdaterOptions options) : m_options(std::move(options)) {}

UpdaterPlugin::~UpdaterPlugin() = default;

Status UpdaterPlugin::initialize(const AppHandle& app, const nlohmann::json& config) {
  m_app = app;
  // Parsed once here, since each check compares against it.
  auto current = parse_semver(m_options.current_version);
  if (!current)
    return make_error("the running version \"" + m_options.current_version +
                      "\" is not a semantic version");
  m_current = *current;

  if (!config.is_object()) return make_error("the updater needs `endpoints` and `pubkey`");
  auto endpoints = config.find("endpoints");
  if (endpoints == config.end() || !endpoints->is_array() || endpoints->empty())
    return make_error("`endpoints` must list at least one URL");
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return make_error("`endpoints` must list URLs");
    // A single refused endpoint fails the whole configuration, even when others would do.
    if (Status s = check_update_url(endpoint.get<std::string>()); !s)
      return make_error("`endpoints`: " + s.error());
    m_endpoints.push_back(endpoint.get<std::string>());
  }
  auto pubkey = config.find("pubkey");
  if (pubkey == config.end() || !pubkey->is_string())
    return make_error("`pubkey` must hold the minisign public key");
  auto key = parse_minisign_public_key(pubkey->get<std::string>());
  if (!key) return make_error("`pubkey`: " + key.error());
  m_key = *key;
  // Set last, so that after a failure above `handle` rejects each command and never works with a
  // partly filled configuration.
  m_configured = true;
  return Ok{};
}

void UpdaterPlugin::handle(std::string_view command, CommandRequest request) {
  request.respond.answer(run(command, request.args));
}

CommandResult UpdaterPlugin::run(std::string_view command, const nlohmann::json& args) {
  if (!m_configured) return make_error("the updater is not configured");
  if (command == "check") return check(args);
  if (command == "download") return null_or_error(download(args));
  if (command == "install") return null_or_error(install(args));
  if (command == "download_and_install") return null_or_error(download_and_install(args));
  return make_error("Command plugin:updater|" + std::string(command) + " not found");
}

// Every endpoint is asked in turn until one answers; the last failure is told.
Result<nlohmann::json> UpdaterPlugin::check(const nlohmann::json& args) {
  auto headers = TRY(headers_arg(args, "check"));

  std::string last_error;
  for (const auto& endpoint : m_endpoints) {
    std::string body;
    BodySink sink{
        [&](unsigned status, std::optional<std::uint64_t>) -> Status {
          // Any other status fails this endpoint only, and the loop below goes on to the next one.
          if (status == 200 || status == 204) return Ok{};
          return make_error("the update endpoint answered HTTP " + std::to_string(status));
        },
        [&](std::span<const std::uint8_t> chunk) -> Status {
          // Tested before appending, so the body never grows past the limit, whatever length the
          // server declared.
          if (body.size() + chunk.size() > m_options.max_manifest_bytes)
            return make_error("the update endpoint's answer is too large");
          body.append(chunk.begin(), chunk.end());
          return Ok{};
        }};
    auto status = http_get(endpoint, headers, m_options.fetch, sink);
    if (!status) {
      last_error = status.error();
      continue;
    }
    // No content means no update. This is a full answer, so the remaining endpoints are not asked.
    if (*status == 204) return nlohmann::json(nullptr);

    auto manifest = parse_update_manifest(body);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    // An equal or older version also ends the search. With 1.2.0 running, both 1.2.0 and
    // 1.2.0-beta answer null, while 1.2.1-beta is offered.
    if (compare_semver(manifest->parsed_version, m_current) <= 0) return nlohmann::json(nullptr);
    // Looked up only for a newer version, so a manifest without this target does no harm while
    // there is nothing to install.
    auto package = package_for(*manifest, m_options.target);
    if (!package) {
      last_error = package.error();
      continue;
    }

    std::int64_t id = 0;
    {
      // Held just for the id and the map entry, not during the requests above.
      std::lock_guard lock(m_mutex);
      id = m_next_id++;
      // The URL and signature stay here and are found again by id, so a download uses what the
      // manifest said and not what the page sends back.
      m_offers[id] = Offer{manifest->version, package->url, package->signature};
    }
    return nlohmann::json{{"rid", id},
                          {"currentVersion", m_options.current_version},
                          {"version", manifest->version},
                          {"date", optional_json(manifest->pub_date)},
                          {"body", optional_json(manifest->notes)},
                          {"target", m_options.target},
                          {"downloadUrl", package->url}};
  }
  return failed(kCheckFailed, last_error);
}

// Answers a copy, so callers can go on using the offer after the lock is released.
Result<UpdaterPlugin::Offer> UpdaterPlugin::offer(std::int64_t id, std::string_view command) {
  std::lock_guard lock(m_mutex);
  auto it = m_offers.find(id);
  if (it == m_offers.end())
    return make_error("invalid args `update` for command `" + std::string(command) +
                      "`: no such update was offered");
  return it->second;
}

Status UpdaterPlugin::fetch_package(const Offer& offer, StagingFile& into,
                                    const std::optional<std::string>& channel) {
  ProgressEvents events(m_app, channel);
  const std::uint64_t bound = m_options.max_package_bytes;
  const std::string too_large =
      "the package is larger than the " + std::to_string(bound) + " bytes an update may have";
  std::uint64_t received = 0;
  BodySink sink{[&](unsigned status, std::optional<std::uint64_t> length) -> Status {
                  if (status != 200)
                    return make_error("the server answered HTTP " + std::to_string(status));
                  if (length && *length > bound) return make_error(too_large);
                  events.started(length);
                  return Ok{};
                },
                [&](std::span<const std::uint8_t> chunk) -> Status {
                  // The announced length may be absent or false.
                  received += chunk.size();
                  if (received > bound) return make_error(too_large);
                  if (Status s = into.write(chunk); !s) return s;
                  events.progress(chunk.size());
                  return Ok{};
                }};
  auto status = http_get(offer.url, {}, m_options.fetch, sink);
  if (!status) return failed(kDownloadFailed, status.error());
  if (Status s = into.sync(); !s) return failed(kDownloadFailed, s.error());
  events.finished();
  return Ok{};
}

Status UpdaterPlugin::verify_package(const Offer& offer, const std::string& path) const {
  // The signature text is parsed only now, so a malformed one in the manifest shows up here and
  // not at the check.
  auto signature = parse_minisign_signature(offer.signature);
  if (!signature) return failed(kVerifyFailed, signature.error());
  if (Status s = verify_minisign_file(m_key, *signature, path); !s)
    return failed(kVerifyFailed, s.error());
  return Ok{};
}

// Keeps the verified package for `install`.
Status UpdaterPlugin::download(const nlohmann::json& args) {
  auto id = TRY(update_arg(args, "download"));
  auto channel = TRY(channel_arg(args, "download"));
  auto found = TRY(offer(id, "download"));

  auto staged = StagingFile::create_temporary();
  if (!staged) return failed(kDownloadFailed, staged.error());
  // Shared because an install may still be reading the file when a repeated download replaces the
  // map entry; the file is deleted when the last holder lets go.
  auto file = std::make_shared<StagingFile>(std::move(*staged));
  // If this or the verification fails, the local pointer is the only holder and the file is
  // deleted on return.
  TRY(fetch_package(found, *file, channel));
  TRY(verify_package(found, file->path()));
  // Locked only to publish the verified file, so a long transfer does not hold up other commands.
  std::lock_guard lock(m_mutex);
  m_downloads[id] = std::move(file);
  return Ok{};
}

Status UpdaterPlugin::install(const nlohmann::json& args) {
  auto id = TRY(update_arg(args, "install"));
  auto found = TRY(offer(id, "install"));
  std::shared_ptr<StagingFile> downloaded;
  {
    std::lock_guard lock(m_mutex);
    // The copied pointer keeps the file in place after the lock is released.
    if (auto it = m_downloads.find(id); it != m_downloads.end()) downloaded = it->second;
  }
  if (!downloaded)
    return make_error("invalid args `update` for command `install`: the update was not downloaded");

  auto target = running_app_image();
  if (!target) return failed(kInstallFailed, target.error());
  // The download lies in the temporary directory, which may be on another file system, and rename
  // cannot cross that border. Its bytes are therefore copied next to the image first.
  auto staged = StagingFile::create_beside(target->path);
  if (!staged) return failed(kInstallFailed, staged.error());
  if (Status s = staged->copy_from(downloaded->path()); !s)
    return failed(kInstallFailed, s.error());
  if (Status s = staged->sync(); !s) return failed(kInstallFailed, s.error());
  // The copy beside the image is what gets renamed, so it is the copy that is checked.
  TRY(verify_package(found, staged->path()));
  {
    std::lock_guard lock(m_install_mutex);
    if (Status s = staged->replace(target->path, target->mode); !s)
      return failed(kInstallFailed, s.error());
  }
  std::lock_guard lock(m_mutex);
  // Reached only on success, so a failed install keeps the download for another try. The file
  // itself goes when `downloaded` is destroyed on return.
  m_downloads.erase(id);
  return Ok{};
}

Status UpdaterPlugin::download_and_install(const nlohmann::json& args) {
  auto id = TRY(update_arg(args, "download_and_install"));
  auto channel = TRY(channel_arg(args, "download_and_install"));
  auto found = TRY(offer(id, "download_and_install"));

  // Everything that can be known before the download fails before it.
  auto target = running_app_image();
  if (!target) return failed(kInstallFailed, target.error());
  // The package is downloaded straight into the image's directory, which needs no second copy and
  // shows before the transfer whether that directory can be written.
  auto staged = StagingFile::create_beside(target->path);
  if (!staged) return failed(kInstallFailed, staged.error());

  TRY(fetch_package(found, *staged, channel));
  // On failure `staged` is dropped and its file deleted, leaving the running image untouched.
  TRY(verify_package(found, staged->path()));
  // Taken only for the rename, so downloads may overlap but replacements happen one after another.
  std::lock_guard lock(m_install_mutex);
  if (Status s = staged->replace(target->path, target->mode); !s)
    return failed(kInstallFailed, s.error());
  return Ok{};
}

PluginPtr make_updater_plugin() {
  return std::make_unique<UpdaterPlugin>();
}

PluginPtr make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace tavro::shell::plugins
