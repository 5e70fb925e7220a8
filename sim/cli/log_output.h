// The frame log of a command: on standard output and, when asked, in a file.
// On a terminal a frame's line wider than it is wrapped between bytes; the
// file takes each line whole.
#pragma once

#include <iostream>
#include <string>

#include "output_file.h"
#include "picture_choice.h"
#include "view/frame_log.h"

namespace vistrel::cli {

class LogOutput {
 public:
  // The file, if there is one, is one of `outputs`.
  LogOutput(const std::string& path, Outputs& outputs) {
    const TerminalRoom room = room_of_stdout();
    log_.add_output(std::cout, room.terminal ? room.columns.value_or(0) : 0);
    if (!path.empty()) log_.add_output(outputs.add(path).stream());
  }

  view::FrameLog& log() { return log_; }

 private:
  view::FrameLog log_;
};

}  // namespace vistrel::cli
