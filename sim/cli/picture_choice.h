// Which form of the terminal picture a command draws: the one asked for with
// --picture, or by default the most legible that fits where it is drawn. The
// room is $COLUMNS and $LINES, or the terminal's size when standard output
// is one; with neither (a pipe or a file), the half-block picture.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>

#include "view/terminal_view.h"

namespace vistrel::cli {

struct TerminalRoom {
  std::optional<int> columns;  // none: unknown
  std::optional<int> lines;    // none: unknown, or any number (off a terminal)
  bool terminal = false;       // standard output is one
};

// The room of a file descriptor, such as standard output's.
TerminalRoom room_of(int descriptor);
inline TerminalRoom room_of_stdout() { return room_of(STDOUT_FILENO); }

struct PictureChoice {
  std::optional<view::PictureForm> form;  // none: no picture fits
  std::string note;                       // printed in its place when none fits
};

// `asked`: auto, half-block, quadrant or braille.
PictureChoice choose_picture(const std::string& asked, const TerminalRoom& room);

}  // namespace vistrel::cli
