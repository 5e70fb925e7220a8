/*
 * Recovers the panel's dots from a PNG of it and draws where two panels differ. read_panel_picture
 * checks the file, decodes it and hands the pixels to dots_of_picture, which derives the scale
 * from the width and samples one pixel a dot. The threshold comes from rendering sample panels, so
 * it follows the view's colours if they change.
 */
#include "panel_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "panel_png.h"

namespace vistrel::view {

namespace {

using module::Panel;

// Red, green and blue added up, 0 to 765. Nothing is bounds-checked: x and y must lie inside the
// image.
int brightness_sum(const RgbImage& image, int x, int y) {
  const std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3];
  return pixel[0] + pixel[1] + pixel[2];
}

// Halfway between the view's unlit dot and its dimmest lit one.
int lit_threshold() {
  // With the view's present colours an unlit dot sums to 96 and a lit one at brightness 0 to 190,
  // so the threshold is 143.
  Panel all_lit;
  for (int y = 0; y < Panel::kHeight; ++y)
    for (int x = 0; x < Panel::kWidth; ++x) all_lit.set(x, y, true);
  const int unlit = brightness_sum(render_panel(Panel{}, 255, 1), 0, 0);
  const int dimmest = brightness_sum(render_panel(all_lit, 0, 1), 0, 0);
  return (unlit + dimmest) / 2;
}

}  // namespace

Panel dots_of_picture(const RgbImage& picture, const std::string& name) {
  // The division rounds down, so the products below catch a remainder: 300 pixels give scale 2,
  // but 256 is not 300.
  const int scale = picture.width / Panel::kWidth;
  if (scale < 1 || picture.width != scale * Panel::kWidth || picture.height != scale * Panel::kHeight)
    throw ImageError(name + ": the picture is " + std::to_string(picture.width) + " by " +
                     std::to_string(picture.height) + " pixels, not the panel's " + std::to_string(Panel::kWidth) +
                     " by " + std::to_string(Panel::kHeight) + " dots at a whole scale");
  // Rendered once, at the first picture of valid size, and kept for later calls.
  static const int threshold = lit_threshold();
  Panel panel;
  // a dot's top left pixel: the view's gap between dots is on its right and bottom
  for (int y = 0; y < Panel::kHeight; ++y)
    for (int x = 0; x < Panel::kWidth; ++x) panel.set(x, y, brightness_sum(picture, x * scale, y * scale) > threshold);
  return panel;
}

PanelPicture read_panel_picture(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &status) != 0)
    throw ImageError(path + ": cannot read the PNG file: " + std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    throw ImageError(path + (S_ISDIR(status.st_mode) ? ": is a directory" : ": is no regular file") +
                     ", not a PNG picture of the panel");
  RgbImage picture = read_png(path);
  // Must come before the move below, which empties `picture`.
  module::Panel dots = dots_of_picture(picture, path);
  return {std::move(picture), dots};
}

RgbImage difference_picture(const Panel& expected, const Panel& shown, int scale) {
  RgbImage image{Panel::kWidth * scale, Panel::kHeight * scale, {}};
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Each dot fills a scale by scale square with no gap: at scale 4, columns 8 to 11 show dot
      // 2.
      const bool was = expected.dot(x / scale, y / scale), is = shown.dot(x / scale, y / scale);
      std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3];
      pixel[0] = was ? 255 : 0;
      pixel[1] = is ? 255 : 0;
      pixel[2] = was && is ? 255 : 0;
    }
  return image;
}

}  // namespace vistrel::view
