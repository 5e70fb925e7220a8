// The frame log of a command: on standard output and, when asked, in a file.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "output_file.h"
#include "view/frame_log.h"

namespace vistrel::cli {

class LogOutput {
 public:
  explicit LogOutput(const std::string& path) {
    log_.add_output(std::cout);
    if (path.empty()) return;
    file_ = std::make_unique<OutputFile>(path);
    log_.add_output(file_->stream());
  }

  view::FrameLog& log() { return log_; }
  // Puts the file in place, once the log is complete.
  void close() {
    if (file_) file_->commit();
  }

 private:
  std::unique_ptr<OutputFile> file_;
  view::FrameLog log_;
};

}  // namespace vistrel::cli
