#include "bitmap_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "image_files.h"

namespace vistrel::view {

namespace fs = std::filesystem;

namespace {

bool is_image_extension(std::string extension) {
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png" || extension == ".pbm";
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The number that `digits` spell, or nothing when it is above 65535.
std::optional<std::uint16_t> bitmap_number(const std::string& digits) {
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
  if (digits.size() - first > 5) return std::nullopt;
  const unsigned long number = std::stoul(digits.substr(first));
  if (number > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

std::string skipped(const fs::path& path, const std::string& why) { return path.string() + ": skipped: " + why; }

}  // namespace

BitmapListing list_bitmap_files(const std::string& directory) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) throw ImageError(directory + ": cannot read the bitmap directory: " + error.message());

  std::vector<fs::path> images;
  for (const fs::directory_entry& entry : entries)
    if (is_image_extension(entry.path().extension().string())) images.push_back(entry.path());
  std::sort(images.begin(), images.end());

  BitmapListing listing;
  std::map<std::uint16_t, std::vector<std::string>> by_number;
  for (const fs::path& path : images) {
    const std::string stem = path.stem().string();
    const std::optional<std::uint16_t> number = all_digits(stem) ? bitmap_number(stem) : std::nullopt;
    if (!all_digits(stem))
      listing.warnings.push_back(skipped(path, "the name is not a bitmap number (0 to 65535)"));
    else if (!number)
      listing.warnings.push_back(skipped(path, "the number is above 65535"));
    else if (!fs::is_regular_file(path, error))
      listing.warnings.push_back(skipped(path, "not a regular file"));
    else
      by_number[*number].push_back(path.string());
  }
  for (const auto& [number, paths] : by_number) {
    if (paths.size() > 1) {
      std::string names;
      for (const std::string& path : paths) names += (names.empty() ? "" : ", ") + path;
      throw ImageError(directory + ": bitmap " + std::to_string(number) + " is in more than one file: " + names);
    }
    listing.files.push_back({number, paths.front()});
  }
  return listing;
}

BitmapLoad load_bitmaps(const std::string& directory, module::BitmapStore& store) {
  BitmapListing listing = list_bitmap_files(directory);
  BitmapLoad load{0, std::move(listing.warnings)};
  std::uint64_t dots = 0;
  for (const BitmapFile& file : listing.files) {
    DotImage image = read_dots(file.path);
    dots += image.dots.size();
    if (dots > kMaxStoredDots)
      throw ImageError(file.path + ": the stored bitmaps would have more than " + std::to_string(kMaxStoredDots) +
                       " dots in all");
    store[file.number] = module::Bitmap{image.width, image.height, std::move(image.dots)};
    ++load.loaded;
  }
  return load;
}

}  // namespace vistrel::view
