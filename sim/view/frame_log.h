// The frame log: one line per decoded frame, its start time in microseconds
// and its bytes in hex, one line per link fault, one per note of the module,
// and one per line of text a USART sent.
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
  // wrap_columns, above 0: a terminal of that width, on which a frame's
  // line wider than it goes on in rows below, cut between bytes and indented
  // under the first; a file takes each line whole.
  void add_output(std::ostream& out, int wrap_columns = 0) { outputs_.push_back({&out, wrap_columns}); }

  void frame(const link::Frame& frame) override;
  void fault(const link::LinkFault& fault) override;
  void notice(const link::LinkFault& notice) override;
  void note(const module::ModuleNote& note) override;
  // A line a USART or ITM port 0 sent (board/serial_source.h), at the time its first byte ended.
  void serial_line(int usart, board::Picoseconds time, const std::string& text);
  // What the host on the USB port did or saw: the enumeration, a detach.
  void usb_event(board::Picoseconds time, const std::string& text);
  // A scenario's step as it starts, or the text of its log step.
  void scenario_line(board::Picoseconds time, const std::string& text) { write(time, "scenario: ", text); }

  std::size_t frames() const { return frames_; }
  std::size_t bytes() const { return bytes_; }
  std::size_t faults() const { return faults_; }
  std::size_t notes() const { return notes_; }

 private:
  struct Output {
    std::ostream* out;
    int wrap_columns;  // 0: lines whole
  };

  void write(board::Picoseconds time, std::string_view what, std::string_view text);
  // `bytes_from`: where a frame's bytes start in the line, 0 for a line of text
  void put_line(std::size_t bytes_from = 0);

  std::vector<Output> outputs_;
  std::string line_;     // the line being written, its storage kept from one to the next
  std::string wrapped_;  // the same in rows, for a terminal
  std::size_t frames_ = 0;
  std::size_t bytes_ = 0;
  std::size_t faults_ = 0;
  std::size_t notes_ = 0;
};

}  // namespace vistrel::view
