// A bitmap held by the module: a block of lit and unlit dots, stored under a
// 16-bit number.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vistrel::module {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;  // row by row
  bool lit(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
};

using BitmapStore = std::map<std::uint16_t, Bitmap>;

}  // namespace vistrel::module
