#pragma once

#include <string_view>

#include "common/result.hpp"

namespace tavro::exporting {

// Where a writer puts the bytes of a finished document; a failed write gives
// the system's text.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write(std::string_view bytes) = 0;
};

}  // namespace tavro::exporting
