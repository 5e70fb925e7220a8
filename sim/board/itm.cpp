#include "itm.h"

#include <array>

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's ITM
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0x01, 0xB0,
                                                           0x1B, 0x00, 0x0D, 0xE0, 0x05, 0xB1};

// An instrumentation packet's header: [7:3] the port, [2] 0 for software,
// [1:0] the payload's size: 1 one byte, 2 two, 3 four.
std::uint8_t packet_header(int port, unsigned size) {
  const unsigned code = size == 4 ? 3 : size;
  return static_cast<std::uint8_t>((static_cast<unsigned>(port) << 3) | code);
}

}  // namespace

RegisterRead Itm::read(std::uint32_t offset) {
  if (is_stimulus(offset)) return (tcr_ & ITMENA) && !sending() ? FIFOREADY : 0;
  switch (offset) {
    case TER:
      return ter_;
    case TPR:
      return tpr_;
    case TCR:
      return tcr_ | (sending() ? BUSY : 0);
    case LSR:
      return SLI | (locked_ ? SLK : 0);
    default:
      break;
  }
  if (offset >= PID4 && offset % 4 == 0 && (offset - PID4) / 4 < kIdentification.size())
    return kIdentification[(offset - PID4) / 4];
  return std::nullopt;
}

bool Itm::write(std::uint32_t offset, std::uint32_t value) {
  if (is_stimulus(offset)) {
    stimulus(static_cast<int>(offset / 4), value, 4);
    return true;
  }
  if (offset == LAR) {
    locked_ = value != kUnlockKey;
    return true;
  }
  if (offset != TER && offset != TPR && offset != TCR) return false;
  if (locked_) return true;  // the software lock ignores the write
  if (offset == TER) ter_ = value;
  if (offset == TPR) tpr_ = value & kTprBits;
  if (offset == TCR) tcr_ = value & kTcrBits;
  return true;
}

std::uint64_t Itm::read_stable_until(std::uint32_t offset) const {
  if ((offset == TCR || is_stimulus(offset)) && sending()) return tpiu_.idle_from();
  return kNeverChanges;
}

void Itm::stimulus(int port, std::uint32_t value, unsigned size) {
  if (!debug_.trace_enabled() || !(tcr_ & ITMENA) || !((ter_ >> port) & 1u)) return;
  std::array<std::uint8_t, 5> packet{packet_header(port, size)};
  for (unsigned i = 0; i < size; ++i) packet[1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  tpiu_.send(port, std::span<const std::uint8_t>(packet.data(), 1 + size), cycles_);
}

}  // namespace vistrel::board
