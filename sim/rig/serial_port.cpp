#include "serial_port.h"

namespace vistrel::rig {

void SerialPort::transmitted(std::uint8_t byte, std::uint64_t cycle) {
  const board::Picoseconds time = board_.time_at(cycle);
  for (SerialSink* sink : sinks_) sink->serial_byte(usart_, byte, time);
}

std::optional<std::uint8_t> SerialPort::next_received() {
  if (to_send_.empty()) return std::nullopt;
  const std::uint8_t byte = to_send_.front();
  to_send_.pop_front();
  return byte;
}

}  // namespace vistrel::rig
