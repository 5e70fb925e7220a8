// The module's stored bitmaps from a directory of numbered image files:
// N.png or N.pbm holds bitmap N (0 to 65535).
#pragma once

#include <string>

#include "module/bitmap.h"

namespace vistrel::view {

// Adds every numbered file of `directory` to `store` and returns how many;
// throws ImageError naming a file it cannot read, or the directory.
std::size_t load_bitmaps(const std::string& directory, module::BitmapStore& store);

}  // namespace vistrel::view
