#include "itm.h"

#include <array>

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's ITM
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0x01, 0xB0,
                                                           0x1B, 0x00, 0x0D, 0xE0, 0x05, 0xB1};

}  // namespace

RegisterRead Itm::read(std::uint32_t offset) {
  if (offset < STIM0 + 4 * kStimulusPorts) return FIFOREADY;
  switch (offset) {
    case TER:
      return ter_;
    case TPR:
      return tpr_;
    case TCR:
      return tcr_;  // TCR[23]: BUSY stays 0: nothing is ever in flight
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
  if (offset < STIM0 + 4 * kStimulusPorts) return true;  // no trace port: the data goes nowhere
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

}  // namespace vistrel::board
