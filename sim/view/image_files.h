// Image files: PNG through libpng, PBM through libnetpbm. Errors name the file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::view {

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel
};

void write_png(const std::string& path, const RgbImage& image);
RgbImage read_png(const std::string& path);

// A two-level image: true where the dot is lit (a dark PBM dot, a light PNG pixel).
struct DotImage {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;
};

// Reads a PBM file, or a PNG file whose pixels are lit where their luminance
// is at least half.
DotImage read_dots(const std::string& path);

}  // namespace vistrel::view
