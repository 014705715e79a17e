#pragma once

// The embedded asset table: the interface's build output, brotli-compressed and
// compiled into the program, with the script hashes for the content policy.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

struct EmbeddedFile {
  std::string_view key;  // absolute path within the origin, e.g. "/index.html"
  std::span<const unsigned char> brotli;
};

struct EmbeddedAssetTable {
  std::vector<EmbeddedFile> files;  // sorted by key
  // "'sha256-…'" for every script file of the map.
  std::vector<std::string> script_hashes;
  // Hashes of each HTML page's inline scripts.
  std::map<std::string, std::vector<std::string>> inline_script_hashes;
};

const EmbeddedFile* find_file(const EmbeddedAssetTable& table, std::string_view key);

// The key a request path is served from: "" and "/" give "/index.html"; otherwise
// the path itself, then + ".html", then + "/index.html", and last "/index.html".
// Empty when not even "/index.html" is in the table.
std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view path);

// The file's decompressed bytes; nullopt when the key is absent or the data corrupt.
std::optional<std::string> read_asset(const EmbeddedAssetTable& table, std::string_view key);

// The global script hashes followed by the page's inline-script hashes.
std::vector<std::string> page_script_hashes(const EmbeddedAssetTable& table,
                                            std::string_view page_key);

std::string_view mime_type_for(std::string_view key);
bool is_html(std::string_view key);

}  // namespace tavro::shell
