/*
 * Checks how a request path becomes an asset key, how the stored brotli data is read back, and
 * which script hashes and MIME type belong to a key. The Assets helper compresses plain text into
 * a table, which the lookup and reading tests pass to the functions under test. The corrupt data
 * and hash tests fill a bare table by hand instead, as they need no valid content.
 */
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace tavro::shell {
namespace {

// A table over real brotli data, so lookups and decompression are both exercised.
class Assets {
 public:
  explicit Assets(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [key, text] : files) {
      // size goes in as the buffer's capacity and comes back as the compressed length, to which
      // packed is then cut.
      size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
      std::string packed(size, '\0');
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const uint8_t*>(text.data()), &size,
                            reinterpret_cast<uint8_t*>(packed.data()));
      packed.resize(size);
      m_keys.push_back(key);
      m_data.push_back(std::move(packed));
      // The pointer is taken from the stored string, not from packed: moving a short string copies
      // its bytes to a new address.
      const std::string& d = m_data.back();
      table.files.push_back(
          {m_keys.back(), {reinterpret_cast<const unsigned char*>(d.data()), d.size()}});
    }
  }
  EmbeddedAssetTable table;

 private:
  // The table points into these strings. A deque leaves its elements in place on push_back,
  // whereas a growing vector would move them and leave earlier entries dangling.
  std::deque<std::string> m_keys, m_data;
};

TEST(AssetLookup, FollowsTheLookupOrder) {
  Assets a({{"/index.html", "home"},
            {"/about.html", "about"},
            {"/docs/index.html", "docs"},
            {"/docs", "exact"},
            {"/assets/app.js", "js"}});
  // An exact key wins, so "/docs" does not become "/docs/index.html". Next "/about" finds
  // "/about.html", and a path that matches nothing gets the root index page, even one that looks
  // like a script.
  struct Case {
    std::string path, key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs"},
      {"/nope", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_key(a.table, c.path), c.key) << c.path;

  // Needs a table of its own, because the exact "/docs" entry above hides the directory step.
  Assets only_dir({{"/index.html", "home"}, {"/guide/index.html", "guide"}});
  EXPECT_EQ(resolve_asset_key(only_dir.table, "/guide"), "/guide/index.html");
}

TEST(AssetLookup, NothingWithoutAnIndexPage) {
  Assets a({{std::string("/a.js"), std::string("x")}});
  // An empty key means not found; without "/index.html" there is no fallback, but exact matches
  // still work.
  EXPECT_EQ(resolve_asset_key(a.table, "/"), "");
  EXPECT_EQ(resolve_asset_key(a.table, "/b"), "");
  EXPECT_EQ(resolve_asset_key(a.table, "/a.js"), "/a.js");
}

TEST(AssetLookup, DecompressesOnRead) {
  std::string big(300000, 'x');
  // The pattern repeats every 182 bytes, so it packs very small and reading it must yield far more
  // bytes than are stored.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  Assets a({{"/index.html", "<p>hi</p>"}, {"/big.js", big}});
  EXPECT_EQ(read_asset(a.table, "/index.html"), "<p>hi</p>");
  EXPECT_EQ(read_asset(a.table, "/big.js"), big);
  EXPECT_FALSE(read_asset(a.table, "/none").has_value());
}

TEST(AssetLookup, CorruptDataIsNotServed) {
  static const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  EmbeddedAssetTable table;
  // The key exists, so only the failed decompression can make the result empty.
  table.files.push_back({"/index.html", {junk, sizeof junk}});
  EXPECT_FALSE(read_asset(table, "/index.html").has_value());
}

TEST(AssetLookup, PageHashesAreGlobalThenInline) {
  EmbeddedAssetTable table;
  table.script_hashes = {"'sha256-a'", "'sha256-b'"};
  table.inline_script_hashes["/index.html"] = {};
  table.inline_script_hashes["/other.html"] = {"'sha256-c'"};
  EXPECT_EQ(page_script_hashes(table, "/index.html"),
            (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
  EXPECT_EQ(page_script_hashes(table, "/other.html"),
            (std::vector<std::string>{"'sha256-a'", "'sha256-b'", "'sha256-c'"}));
}

TEST(AssetLookup, MimeTypes) {
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},
               {"/assets/index-x.js", "text/javascript"},
               {"/assets/index-x.css", "text/css"},
               {"/favicon.png", "image/png"},
               {"/a.dir/file", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.key), c.type) << c.key;
  EXPECT_TRUE(is_html("/index.html"));
  EXPECT_FALSE(is_html("/html"));
}

}  // namespace
}  // namespace tavro::shell
