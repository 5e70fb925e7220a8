// The panel as a terminal picture inside a frame, in one of three forms of
// Unicode characters, each a cell of text standing for a block of dots:
// half blocks (1 x 2 dots, 130 columns), quadrants (2 x 2, 66 columns) and
// braille (2 x 4, 66 columns and half the lines).
#pragma once

#include <optional>
#include <string>

#include "module/panel.h"

namespace vistrel::view {

enum class PictureForm { HalfBlock, Quadrant, Braille };

struct PictureSize {
  int columns;
  int lines;
};

// The columns and lines of text a picture of that form takes, frame included.
PictureSize picture_size(PictureForm form);

// The most legible form that fits `columns` (and `lines`, when the picture
// must stay on one screen), or none when even the densest does not.
std::optional<PictureForm> fitting_form(int columns, std::optional<int> lines);

std::string terminal_picture(const module::Panel& panel, PictureForm form = PictureForm::HalfBlock);

// The line printed in place of a picture that does not fit.
std::string picture_does_not_fit(int columns, std::optional<int> lines);

}  // namespace vistrel::view
