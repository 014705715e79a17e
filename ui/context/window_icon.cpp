#include <array>
#include <cstdint>

#include "ui/context/app_context.hpp"

namespace tavro::context {

namespace {

// The 32 x 32 RGBA window icon, drawn when the program is compiled: a violet
// disc with a lighter ring, on transparency.
constexpr std::array<std::uint8_t, 32 * 32 * 4> draw_icon() {
  std::array<std::uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int dx2 = 2 * x - 31, dy2 = 2 * y - 31;  // twice the offset from the centre
      int r2 = dx2 * dx2 + dy2 * dy2;
      std::uint8_t* p = &px[(y * 32 + x) * 4];
      if (r2 > 30 * 30) continue;
      bool ring = r2 > 24 * 24;
      p[0] = ring ? 0xa8 : 0x6d;
      p[1] = ring ? 0x9c : 0x5d;
      p[2] = ring ? 0xff : 0xf0;
      p[3] = 0xff;
    }
  return px;
}

constexpr auto kIcon = draw_icon();

}  // namespace

shell::WindowIcon default_window_icon() {
  return {32, 32, kIcon};
}

}  // namespace tavro::context
