/*
 * Reads an update manifest in two steps. Parsing checks the version and the optional texts but
 * stores `platforms` as it came; the package for one target is looked up and checked later by a
 * separate call. A manifest with a broken or absent package list can therefore still tell its
 * version.
 */
#include "shell/plugins/updater/update_manifest.hpp"

#include <nlohmann/json.hpp>

namespace tavro::shell::plugins {

namespace {

Error invalid(const std::string& why) {
  return make_error("invalid update manifest: " + why);
}

// An absent or null member is no text; any other type is a fault of the manifest.
Result<std::optional<std::string>> optional_text(const nlohmann::json& doc, const char* name) {
  auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid(std::string("`") + name + "` is not a string");
  return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body) {
  // The last argument turns exceptions off, so malformed JSON comes back as a discarded value,
  // which is tested next.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return invalid("it is not JSON");
  if (!doc.is_object()) return invalid("it is not a JSON object");

  UpdateManifest manifest;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return invalid("`version` is missing");
  manifest.version = version->get<std::string>();
  // The text is kept next to its parsed form: one is shown, the other compared.
  auto parsed = parse_semver(manifest.version);
  if (!parsed) return invalid("`version` \"" + manifest.version + "\" is not a semantic version");
  manifest.parsed_version = *parsed;

  manifest.notes = TRY(optional_text(doc, "notes"));
  manifest.pub_date = TRY(optional_text(doc, "pub_date"));

  // Its type is not checked here. When absent, the member stays a JSON null, which `package_for`
  // refuses as missing.
  if (auto platforms = doc.find("platforms"); platforms != doc.end())
    manifest.platforms = std::move(*platforms);
  return manifest;
}

Result<UpdatePackage> package_for(const UpdateManifest& manifest, std::string_view target) {
  if (!manifest.platforms.is_object()) return invalid("`platforms` is missing");
  auto platform = manifest.platforms.find(std::string(target));
  if (platform == manifest.platforms.end()) return invalid("no package for " + std::string(target));
  if (!platform->is_object())
    return invalid("`platforms." + std::string(target) + "` is not an object");
  auto url = platform->find("url");
  auto signature = platform->find("signature");
  // The type is tested before the text is read, because get throws on a value that is not a
  // string. An empty text counts as missing.
  if (url == platform->end() || !url->is_string() || url->get<std::string>().empty())
    return invalid("the " + std::string(target) + " package has no `url`");
  if (signature == platform->end() || !signature->is_string() ||
      signature->get<std::string>().empty())
    return invalid("the " + std::string(target) + " package has no `signature`");
  return UpdatePackage{url->get<std::string>(), signature->get<std::string>()};
}

}  // namespace tavro::shell::plugins
