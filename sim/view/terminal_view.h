// The panel as a terminal picture: Unicode half blocks, two rows of dots to a
// line of text, inside a frame.
#pragma once

#include <string>

#include "module/panel.h"

namespace vistrel::view {

std::string terminal_picture(const module::Panel& panel);

}  // namespace vistrel::view
