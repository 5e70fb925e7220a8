// Image files: PNG through libpng, PBM through libnetpbm. Errors name the file.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::view {

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The widest and tallest image read. The module draws a whole bitmap on its
// 128 × 64 panel and copies blocks whose position and size are single bytes,
// so only the first 510 dots of a row or column can ever be shown; the limit
// keeps a file whose header claims millions of dots from costing memory before
// it is refused.
inline constexpr int kMaxImageSide = 4096;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel
};

// Writes the PNG to `out`; `name` is the file it goes to, for errors.
void write_png(std::ostream& out, const std::string& name, const RgbImage& image);
void write_png(const std::string& path, const RgbImage& image);
RgbImage read_png(const std::string& path);

// A two-level image: true where the dot is lit (a dark PBM dot, a light PNG pixel).
struct DotImage {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;
};

// Reads a PBM file (named .pbm in any letter case), or a PNG file whose
// pixels are lit where their luminance is at least half.
DotImage read_dots(const std::string& path);

}  // namespace vistrel::view
