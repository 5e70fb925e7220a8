#include "can_bus.h"

namespace vistrel::rig {

// A frame nobody acknowledges ends in an error frame: no receiver took it.
bool CanBus::carried(const board::CanFrame& frame, bool ours, std::uint64_t start, std::uint64_t) {
  if (ours && !acknowledging_) return false;
  for (CanSink* sink : sinks_) sink->can_frame(frame, board_.time_at(start));
  return true;
}

std::optional<board::CanArrival> CanBus::next_arrival() {
  if (next_ >= to_send_.size()) return std::nullopt;
  const TimedCanFrame& next = to_send_[next_];
  return board::CanArrival{next.frame, board_.cycles_at(next.time)};
}

}  // namespace vistrel::rig
