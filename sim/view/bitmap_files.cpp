#include "bitmap_files.h"

#include <filesystem>
#include <system_error>

#include "image_files.h"

namespace vistrel::view {

std::size_t load_bitmaps(const std::string& directory, module::BitmapStore& store) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) throw ImageError(directory + ": cannot read the bitmap directory: " + error.message());
  std::size_t loaded = 0;
  for (const auto& entry : entries) {
    const std::filesystem::path& path = entry.path();
    const std::string stem = path.stem().string(), extension = path.extension().string();
    if ((extension != ".png" && extension != ".pbm") || stem.empty() || stem.size() > 5 ||
        stem.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const unsigned long number = std::stoul(stem);
    if (number > 0xFFFF) continue;
    const DotImage image = read_dots(path.string());
    store[static_cast<std::uint16_t>(number)] = module::Bitmap{image.width, image.height, image.dots};
    ++loaded;
  }
  return loaded;
}

}  // namespace vistrel::view
