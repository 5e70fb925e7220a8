// What each USART, and the ITM's stimulus port 0, sends, as lines of text:
// a line ends at its newline (a carriage return before it is dropped), when
// it has grown to kLongestLine bytes, or when the run ends, so a source that
// never sends a newline is held a bounded line at a time. Control bytes show as \xHH; other bytes pass as
// they are, so UTF-8 text reads as sent.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "board/serial_source.h"
#include "rig/serial_port.h"

namespace vistrel::cli {

class SerialConsole : public rig::SerialSink {
 public:
  // Told of each line: the USART, the time its first byte ended, the text.
  using LineSink = std::function<void(int usart, board::Picoseconds time, const std::string& text)>;
  explicit SerialConsole(LineSink sink) : sink_(std::move(sink)) {}

  static constexpr std::size_t kLongestLine = 4096;

  void serial_byte(int usart, std::uint8_t byte, board::Picoseconds time) override;
  // Ends the lines still open.
  void finish();

 private:
  struct Line {
    std::string text;
    board::Picoseconds start = 0;
    bool open = false;
  };
  void end(int usart);

  LineSink sink_;
  std::array<Line, board::kSerialSources> lines_;  // by source (board/serial_source.h)
};

}  // namespace vistrel::cli
