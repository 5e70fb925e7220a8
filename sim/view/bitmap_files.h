// The module's stored bitmaps from a directory of numbered image files:
// N.png or N.pbm (the extension in any letter case) holds bitmap N, 0 to 65535.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/bitmap.h"

namespace vistrel::view {

// The most dots all stored bitmaps together may have: 2^28, 32 MiB of dots.
inline constexpr std::uint64_t kMaxStoredDots = std::uint64_t{1} << 28;

struct BitmapFile {
  std::uint16_t number;
  std::string path;
};

struct BitmapListing {
  std::vector<BitmapFile> files;      // by number
  std::vector<std::string> warnings;  // each image file passed over, and why
};

// The numbered image files of `directory`. Files that are not PNG or PBM are
// ignored; an image file that holds no bitmap (its name is not a number from 0
// to 65535, or it is not a regular file) is a warning. Throws ImageError
// naming the directory when it cannot be read, or the files when two hold one
// number (7.png and 007.pbm).
BitmapListing list_bitmap_files(const std::string& directory);

struct BitmapLoad {
  std::size_t loaded = 0;
  std::vector<std::string> warnings;  // as list_bitmap_files gives them
};

// Adds every numbered file of `directory` to `store`; throws ImageError naming
// a file it cannot read, or the directory.
BitmapLoad load_bitmaps(const std::string& directory, module::BitmapStore& store);

}  // namespace vistrel::view
