// Handmade seeds of the image readers, beside those made from real files: PNG
// files of every colour type and bit depth, with the chunks that go with them
// and broken in each place a file can break, and PBM files of both kinds with
// comments, odd widths and rows cut short.
#pragma once

#include <string>
#include <vector>

namespace vistrel::fuzz {

struct Seed {
  std::string name;
  std::string bytes;
};

// PNG files of 9 × 5 dots (a row ends inside a byte at every depth below 8),
// sizes at the reader's limit, and PBM files.
std::vector<Seed> bitmap_seeds();

// PNG files of the panel's 128 × 64 dots, and of sizes that are not the panel
// at a whole scale.
std::vector<Seed> expected_png_seeds();

}  // namespace vistrel::fuzz
