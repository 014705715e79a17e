#pragma once

// A libzip source whose data is deflated beforehand with libdeflate, which is
// several times faster than the zlib that libzip would use; libzip then copies
// the compressed bytes into the archive as they are.

#include <zip.h>

#include <string_view>

#include "common/result.hpp"

namespace tavro::exporting {

// The source owns its compressed copy; `data` may go once this returns. The
// error is the compressor's or libzip's text.
Result<zip_source_t*> make_deflated_source(zip_t* archive, std::string_view data);

}  // namespace tavro::exporting
