// The CAN bus outside the chip: the controller and one other node. That
// node acknowledges every frame it sees, unless the bus is set up without
// it, and sends the frames it is given, each from its time or as soon as
// the bus is free after. Every frame that goes over the bus goes to the
// sinks with the time of its start of frame.
#pragma once

#include <cstddef>
#include <vector>

#include "board/board.h"
#include "board/chip/peripherals/bxcan.h"

namespace vistrel::rig {

class CanSink {
 public:
  virtual ~CanSink() = default;
  virtual void can_frame(const board::CanFrame& frame, board::Picoseconds start) = 0;
};

struct TimedCanFrame {
  board::CanFrame frame;
  board::Picoseconds time;  // when its node wants the bus
};

class CanBus : public board::CanWire {
 public:
  explicit CanBus(const board::Board& board) : board_(board) {}

  void add_sink(CanSink& sink) { sinks_.push_back(&sink); }
  // Frames for the other node to send, in time order after those given before.
  void send(const std::vector<TimedCanFrame>& frames) { to_send_.insert(to_send_.end(), frames.begin(), frames.end()); }
  // Without the other node, nothing acknowledges the controller's frames.
  void set_acknowledging(bool acknowledging) { acknowledging_ = acknowledging; }

  bool carried(const board::CanFrame& frame, bool ours, std::uint64_t start, std::uint64_t end) override;
  std::optional<board::CanArrival> next_arrival() override;
  void take_arrival() override { ++next_; }

 private:
  const board::Board& board_;
  std::vector<CanSink*> sinks_;
  std::vector<TimedCanFrame> to_send_;
  std::size_t next_ = 0;
  bool acknowledging_ = true;
};

}  // namespace vistrel::rig
