// The debugger's `monitor` commands: what a board on the desk cannot tell.
#pragma once

#include <string>
#include <string_view>

#include "board/board.h"

namespace vistrel::gdb {

struct MonitorAnswer {
  std::string text;    // printed on the debugger's console
  bool reset = false;  // the board and the module start again from power-on
};

// `frames`: the frame log of the run so far.
MonitorAnswer monitor(std::string_view command, board::Board& board, const std::string& frames);

// Emulated time to the picosecond, in ms: "1000.000013889 ms".
std::string milliseconds(board::Picoseconds t);

}  // namespace vistrel::gdb
