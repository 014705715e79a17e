#pragma once

// A bare D-Bus client of the Secret Service for tests: it sees and plants items
// without going through the code under test.

#include <map>
#include <string>
#include <vector>

namespace tavro::test {

using Attributes = std::map<std::string, std::string>;

struct RawItem {
  std::string path;
  std::string label;
  Attributes attributes;
  std::string secret;
  std::string content_type;
};

// Every item whose attributes include `match`, with its secret.
std::vector<RawItem> find_raw_items(const Attributes& match);
// Plants an item in the default collection without replacing anything.
std::string create_raw_item(const Attributes& attributes, const std::string& label,
                            const std::string& secret,
                            const std::string& content_type = "text/plain");
void delete_raw_items(const Attributes& match);
// The paths of matching items, locked ones included.
std::vector<std::string> find_raw_item_paths(const Attributes& match);
// Locks a collection; unlocking it again needs the user.
void lock_collection(const std::string& path);
// The object path of the collection behind the alias "default".
std::string default_collection_path();

}  // namespace tavro::test
