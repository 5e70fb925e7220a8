// What the USARTs and ITM port 0 send, as a scenario's serial steps look at
// it: each text found is taken, so the next step looks only after it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "board/serial_source.h"
#include "rig/serial_port.h"

namespace vistrel::scenario {

class SerialWatch : public rig::SerialSink {
 public:
  // `sent` is told of every byte, once it is kept.
  explicit SerialWatch(std::function<void()> sent) : sent_(std::move(sent)) {}

  void serial_byte(int source, std::uint8_t byte, board::Picoseconds time) override;

  // Whether `source` (kAnySource: any) has sent `text` since the text last
  // taken from it; a text found is taken, with what was sent before it.
  bool take(const std::string& text, int source);
  // "the last line sent on USART1: 'up 00:00:02'", the last line `source`
  // (or the last to send) sent, "(unfinished)" after a line whose end has
  // not been sent yet; "nothing was sent" before any byte.
  std::string last_line(int source) const;

 private:
  std::function<void()> sent_;
  std::array<std::string, board::kSerialSources> unread_;  // since the last text taken
  std::array<std::string, board::kSerialSources> recent_;  // the last bytes, for messages
  int last_source_ = -1;
};

}  // namespace vistrel::scenario
