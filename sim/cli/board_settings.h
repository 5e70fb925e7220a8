// The board a run has: the board file's parts with the command line's
// options over them. The file is the one --board names, else
// vistrel-board.yaml beside the image when there is one. The Blue Pill's LED
// on PC13 is there unless the file puts another part on that pin.
#pragma once

#include "run_command.h"

namespace vistrel::cli {

// Reads the board file into `settings`: the image it names when the command
// line names none, and each of its parts and display settings unless an
// option of the command line says otherwise for the same pin, bus part or
// setting; `board_file` becomes the file read, or stays empty when none was.
// Throws std::runtime_error naming what is wrong.
void add_board_file(RunSettings& settings);

}  // namespace vistrel::cli
