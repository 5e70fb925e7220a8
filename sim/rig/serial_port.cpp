#include "serial_port.h"

namespace vistrel::rig {

void SerialPort::transmitted(std::uint8_t byte, std::uint64_t cycle) {
  const board::Picoseconds time = board_.time_at(cycle);
  for (SerialSink* sink : sinks_) sink->serial_byte(usart_, byte, time);
}

std::optional<std::uint8_t> SerialPort::next_received(std::uint64_t cycle) {
  idle_until_ = 0;
  if (!to_send_.empty()) {
    const std::uint8_t byte = to_send_.front();
    to_send_.pop_front();
    return byte;
  }
  for (; source_ < sources_.size(); ++source_) {
    const Source& source = sources_[source_];
    if (board_.time_at(cycle) < source.start) {
      idle_until_ = board_.cycles_at(source.start);
      return std::nullopt;
    }
    if (const auto byte = source.bytes->next_byte()) return byte;
    if (!source.bytes->ended()) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vistrel::rig
