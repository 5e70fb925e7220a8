// Standard input, when it is a terminal, read key by key for a live run: no
// echo, no line editing, Enter as a carriage return as a serial terminal
// sends it, Ctrl-C still interrupting. The terminal's settings come back when
// this ends, and when a signal ends the process first.
#pragma once

#include <memory>
#include <string>

namespace vistrel::cli {

class TerminalKeys {
 public:
  // None when standard input is no terminal.
  static std::unique_ptr<TerminalKeys> open();
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // The keys typed since the last call, without waiting for any.
  std::string typed();

 private:
  explicit TerminalKeys(int fd) : fd_(fd) {}
  const int fd_;
};

}  // namespace vistrel::cli
