#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavro::exporting {

struct ZipEntry {
  std::string_view name;
  std::string_view data;
};

// The bytes of a ZIP archive built in memory, entries deflated in order; the
// error is libzip's text.
Result<std::string> build_zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace tavro::exporting
