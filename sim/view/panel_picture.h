// A picture of the panel read back, for checking a screen against an expected
// one: the dots a PNG of the panel view shows lit, at whatever scale the view
// wrote it, and a picture of where two panels differ.
#pragma once

#include <string>

#include "image_files.h"
#include "module/panel.h"

namespace vistrel::view {

// The dots of a picture that render_panel (at any brightness and scale) or
// render_dots made: lit where a dot is brighter than halfway from an unlit
// dot to a lit one at brightness 0. Throws ImageError, naming `name`, for a
// picture that is not the panel's 128 × 64 dots at a whole scale.
module::Panel dots_of_picture(const RgbImage& picture, const std::string& name);

// A picture of the panel in a file, and the dots it shows.
struct PanelPicture {
  RgbImage picture;
  module::Panel dots;
  int scale() const { return picture.width / module::Panel::kWidth; }
};

// Throws ImageError naming `path` for what is not a regular file (a
// directory, a pipe that would block the read) or not a PNG of the panel.
PanelPicture read_panel_picture(const std::string& path);

// `scale` image pixels a dot: white where both panels are lit, red where only
// `expected` is, green where only `shown` is, black where neither is.
RgbImage difference_picture(const module::Panel& expected, const module::Panel& shown, int scale);

}  // namespace vistrel::view
