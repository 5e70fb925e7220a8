#include "swo_port.h"

namespace vistrel::rig {

void SwoPort::swo_packet(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle) {
  const board::Picoseconds time = board_.time_at(cycle);
  for (SwoSink* sink : sinks_) sink->swo_bytes(bytes, time);
  if (port != 0) return;
  for (SerialSink* sink : text_sinks_)
    for (const std::uint8_t byte : bytes.subspan(1)) sink->serial_byte(board::kItmPort0, byte, time);
}

}  // namespace vistrel::rig
