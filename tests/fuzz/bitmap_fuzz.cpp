// A bitmap file into the reader of the module's stored bitmaps: a PBM file
// when the bytes begin as one ('P'), a PNG file otherwise. Whatever they hold
// ends in an ImageError naming the file, or in an image with a dot for every
// pixel; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input_file.h"
#include "view/image_files.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile png(".png"), pbm(".pbm");
  fuzz::InputFile& file = size > 0 && data[0] == 'P' ? pbm : png;
  try {
    const view::DotImage image = view::read_dots(file.write(data, size));
    if (image.dots.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
      std::abort();
  } catch (const view::ImageError&) {
  }
  return 0;
}
