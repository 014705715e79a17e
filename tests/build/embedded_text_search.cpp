// Prints the key of every embedded file that holds the text given as the first
// argument, so a script can see what a build tree compiled in.

#include <cstdio>
#include <string_view>

#include "host/embedded_assets.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
    return 2;
  }
  const std::string_view wanted = argv[1];
  const auto table = tavro::host::embedded_asset_table();
  for (const auto& file : table.files) {
    auto bytes = tavro::shell::read_asset(table, file.key);
    if (!bytes) {
      std::fprintf(stderr, "cannot read %.*s\n", int(file.key.size()), file.key.data());
      return 2;
    }
    if (bytes->find(wanted) != std::string::npos)
      std::printf("%.*s\n", int(file.key.size()), file.key.data());
  }
  return 0;
}
