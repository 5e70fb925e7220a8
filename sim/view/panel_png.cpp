#include "panel_png.h"

namespace vistrel::view {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kBackground = {8, 12, 20};   // between the dots
constexpr Rgb kUnlit = {22, 30, 44};       // a dot that is off
constexpr Rgb kLitFull = {210, 235, 255};  // a dot that is on at full brightness

std::uint8_t mix(std::uint8_t from, std::uint8_t to, unsigned level) {
  return static_cast<std::uint8_t>(from + (static_cast<int>(to) - from) * static_cast<int>(level) / 255);
}

// Sizes and offsets in the pixel bytes, counted in size_t so that no product
// is taken in int first.
std::size_t byte_count(const RgbImage& image) {
  return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}
std::size_t first_byte(const RgbImage& image, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
}

}  // namespace

RgbImage render_panel(const module::Panel& panel, std::uint8_t brightness, int scale) {
  // at brightness 0 a lit dot still glows a little, as the panel's backlight does
  const unsigned level = 40 + 215u * brightness / 255;
  const Rgb lit = {mix(kUnlit.r, kLitFull.r, level), mix(kUnlit.g, kLitFull.g, level),
                   mix(kUnlit.b, kLitFull.b, level)};
  const int gap = scale >= 3 ? 1 : 0;
  RgbImage image{module::Panel::kWidth * scale, module::Panel::kHeight * scale, {}};
  image.rgb.resize(byte_count(image));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool between = gap && (x % scale == scale - 1 || y % scale == scale - 1);
      const Rgb colour = between ? kBackground : panel.dot(x / scale, y / scale) ? lit : kUnlit;
      std::uint8_t* pixel = &image.rgb[first_byte(image, x, y)];
      pixel[0] = colour.r;
      pixel[1] = colour.g;
      pixel[2] = colour.b;
    }
  }
  return image;
}

RgbImage render_dots(const module::Panel& panel) {
  RgbImage image{module::Panel::kWidth, module::Panel::kHeight, {}};
  image.rgb.resize(byte_count(image));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (std::size_t c = 0; c < 3; ++c) image.rgb[first_byte(image, x, y) + c] = panel.dot(x, y) ? 255 : 0;
  return image;
}

module::Panel panel_from_dots(const RgbImage& image) {
  module::Panel panel;
  for (int y = 0; y < image.height && y < module::Panel::kHeight; ++y)
    for (int x = 0; x < image.width && x < module::Panel::kWidth; ++x)
      panel.set(x, y, image.rgb[first_byte(image, x, y)] >= 128);
  return panel;
}

}  // namespace vistrel::view
