#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::exporting {

// The body of the command `export_docx`: one paragraph with one run per
// non-empty block of the Markdown subset, written to `path` (used as given).
// Fails with "cannot create file: " or "docx pack failed: " and the
// underlying text.
Status export_docx(std::string_view markdown, const std::string& path);

}  // namespace tavro::exporting
