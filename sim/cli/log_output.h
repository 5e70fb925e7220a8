// The frame log of a command: on standard output and, when asked, in a file.
#pragma once

#include <iostream>
#include <string>

#include "output_file.h"
#include "view/frame_log.h"

namespace vistrel::cli {

class LogOutput {
 public:
  explicit LogOutput(const std::string& path) : path_(path) {
    log_.add_output(std::cout);
    if (path.empty()) return;
    file_ = open_output(path);
    log_.add_output(file_);
  }

  view::FrameLog& log() { return log_; }
  void close() { close_output(file_, path_); }

 private:
  std::string path_;
  std::ofstream file_;
  view::FrameLog log_;
};

}  // namespace vistrel::cli
