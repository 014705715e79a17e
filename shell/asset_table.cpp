/*
 * Finds embedded files by key, unpacks them and supplies what is needed to serve them: media type
 * and script hashes. A request path is first resolved to a key that exists, and that key, not the
 * path, is what the other functions expect. The table is only read, and the lookups depend on its
 * files being sorted by key.
 */
#include "shell/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace tavro::shell {

// Binary search: lower_bound gives the first key not less than the wanted one, which may be a
// different key, hence the equality test. The result points into the table and lives no longer
// than its file list.
const EmbeddedFile* find_file(const EmbeddedAssetTable& table, std::string_view key) {
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == table.files.end() || it->key != key) return nullptr;
  return &*it;
}

std::string resolve_asset_key(const EmbeddedAssetTable& table, std::string_view path) {
  const std::string index = "/index.html";
  if (path.empty() || path == "/") return find_file(table, index) ? index : std::string();
  std::string exact(path);
  // The first hit wins: "/help" tries "/help", "/help.html", "/help/index.html" and then
  // "/index.html". An unknown path therefore gets the start page, not a miss.
  for (const std::string& candidate : {exact, exact + ".html", exact + "/index.html", index})
    if (find_file(table, candidate)) return candidate;
  return {};
}

std::optional<std::string> read_asset(const EmbeddedAssetTable& table, std::string_view key) {
  const EmbeddedFile* file = find_file(table, key);
  if (!file) return std::nullopt;

  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = file->brotli.size();
  const uint8_t* next_in = file->brotli.data();
  // Only a start value that lets the loop run once; the decoder sets the real one.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // With no output buffer offered, the decoder keeps the data in its own, and
    // BrotliDecoderTakeOutput hands it over piece by piece. A size of 0 on entry asks for all that
    // is ready.
    size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr,
                                           nullptr);
    size_t size = 0;
    const uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  // Each chunk belongs to the decoder state, so it had to be copied into out before this.
  BrotliDecoderDestroyInstance(state);
  // All input was supplied at the start, so a request for more means truncated data and fails just
  // as corrupt data does.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::vector<std::string> page_script_hashes(const EmbeddedAssetTable& table,
                                            std::string_view page_key) {
  std::vector<std::string> hashes = table.script_hashes;
  // A page without inline scripts has no entry and gets the global hashes alone.
  auto it = table.inline_script_hashes.find(std::string(page_key));
  if (it != table.inline_script_hashes.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

namespace {

std::string_view extension_of(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension, while
  // "/a.min.js" gives "js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"png", "image/png"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},         {"webp", "image/webp"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},        {"map", "application/json"},
  };
  std::string_view ext = extension_of(key);
  // The comparison is case-sensitive, so "PNG" gets the fallback type, as does a key without an
  // extension.
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

bool is_html(std::string_view key) {
  return extension_of(key) == "html";
}

}  // namespace tavro::shell
