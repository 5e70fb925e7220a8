// The panel as a person sees it: a PNG of dots, lit dots brighter with the
// module's brightness, unlit dots dark, a thin gap between dots.
#pragma once

#include <string>

#include "image_files.h"
#include "module/panel.h"

namespace vistrel::view {

RgbImage render_panel(const module::Panel& panel, std::uint8_t brightness, int scale);

// One image pixel a dot, white where lit: the form of golden pictures.
RgbImage render_dots(const module::Panel& panel);
// The dots of a picture in the golden form.
module::Panel panel_from_dots(const RgbImage& image);

}  // namespace vistrel::view
