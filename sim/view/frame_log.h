// The frame log: one line per decoded frame, its start time in microseconds
// and its bytes in hex, one line per link fault, and one per note of the
// module.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"
#include "module/module.h"

namespace vistrel::view {

class FrameLog : public link::FrameSink, public module::ModuleLog {
 public:
  void add_output(std::ostream& out) { outputs_.push_back(&out); }

  void frame(const link::Frame& frame) override;
  void fault(const link::LinkFault& fault) override;
  void notice(const link::LinkFault& notice) override;
  void note(const module::ModuleNote& note) override;

  std::size_t frames() const { return frames_; }
  std::size_t bytes() const { return bytes_; }
  std::size_t faults() const { return faults_; }
  std::size_t notes() const { return notes_; }

 private:
  void write(board::Picoseconds time, std::string_view what, std::string_view text);
  void put_line();

  std::vector<std::ostream*> outputs_;
  std::string line_;  // the line being written, its storage kept from one to the next
  std::size_t frames_ = 0;
  std::size_t bytes_ = 0;
  std::size_t faults_ = 0;
  std::size_t notes_ = 0;
};

}  // namespace vistrel::view
