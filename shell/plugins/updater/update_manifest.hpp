#pragma once

// The update endpoint's answer (see README.md beside this file):
//   {"version": "1.0.5", "notes": "...", "pub_date": "2026-01-02T03:04:05Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/plugins/updater/semver.hpp"

namespace tavro::shell::plugins {

struct UpdateManifest {
  std::string version;
  SemVer parsed_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  nlohmann::json platforms;  // read only once the version is known to be newer
};

struct UpdatePackage {
  std::string url;
  std::string signature;  // the minisign signature, as the manifest holds it
};

Result<UpdateManifest> parse_update_manifest(std::string_view body);
Result<UpdatePackage> package_for(const UpdateManifest& manifest, std::string_view target);

}  // namespace tavro::shell::plugins
