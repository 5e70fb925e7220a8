// The far end of the SWO pin, as a probe that reads it raw: each ITM packet,
// header and payload, goes to the packet sinks; the payload of stimulus port
// 0's packets goes to the serial sinks as the text of source ITM0, with the
// time the packet's last byte has left the pin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "board/board.h"
#include "board/serial_source.h"
#include "serial_port.h"

namespace vistrel::rig {

class SwoSink {
 public:
  virtual ~SwoSink() = default;
  virtual void swo_bytes(std::span<const std::uint8_t> bytes, board::Picoseconds time) = 0;
};

class SwoPort : public board::SwoWire {
 public:
  explicit SwoPort(const board::Board& board) : board_(board) {}

  void add_sink(SwoSink& sink) { sinks_.push_back(&sink); }
  void add_text_sink(SerialSink& sink) { text_sinks_.push_back(&sink); }

  void swo_packet(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle) override;

 private:
  const board::Board& board_;
  std::vector<SwoSink*> sinks_;
  std::vector<SerialSink*> text_sinks_;
};

}  // namespace vistrel::rig
