// The frame log of a command: on standard output and, when asked, in a file.
#pragma once

#include <iostream>
#include <string>

#include "output_file.h"
#include "view/frame_log.h"

namespace vistrel::cli {

class LogOutput {
 public:
  // The file, if there is one, is one of `outputs`.
  LogOutput(const std::string& path, Outputs& outputs) {
    log_.add_output(std::cout);
    if (!path.empty()) log_.add_output(outputs.add(path).stream());
  }

  view::FrameLog& log() { return log_; }

 private:
  view::FrameLog log_;
};

}  // namespace vistrel::cli
