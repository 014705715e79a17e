#pragma once

#include "shell/asset_table.hpp"

namespace tavro::host {

// The interface's files as embedded when the program was built.
shell::EmbeddedAssetTable embedded_asset_table();

}  // namespace tavro::host
