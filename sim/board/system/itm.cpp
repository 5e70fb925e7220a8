#include "itm.h"

#include <array>

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's ITM
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0x01, 0xB0,
                                                           0x1B, 0x00, 0x0D, 0xE0, 0x05, 0xB1};

// The stimulus ports, the control registers, then the identification.
constexpr std::size_t kRows = Itm::kStimulusPorts + 5 + kIdentification.size();
constexpr std::array<Register, kRows> registers() {
  std::array<Register, kRows> rows{};
  std::size_t row = 0;
  // STIMx[0]: FIFOREADY on read; a write of 1, 2 or 4 bytes is a packet
  for (std::uint32_t port = 0; port < Itm::kStimulusPorts; ++port) rows[row++] = {Itm::STIM0 + 4 * port, "STIMx"};
  rows[row++] = {Itm::TER, "TER", 0, 0xFFFF'FFFF};  // TER[31:0]: STIMENA, a bit a port
  rows[row++] = {Itm::TPR, "TPR", 0, 0xF};          // TPR[3:0]: PRIVMASK, a bit per 8 ports
  // TCR[23]: BUSY, TCR[22:16]: TraceBusID, TCR[11:10]: GTSFREQ, TCR[9:8]: TSPrescale, TCR[4]: SWOENA,
  // TCR[3]: DWTENA, TCR[2]: SYNCENA, TCR[1]: TSENA, TCR[0]: ITMENA
  rows[row++] = {Itm::TCR, "TCR", 0, 0x007F'0F1F};
  rows[row++] = {Itm::LAR, "LAR"};       // LAR[31:0]: the key; write-only
  rows[row++] = {Itm::LSR, "LSR", 0x3};  // LSR[1]: SLK, LSR[0]: SLI
  for (std::uint32_t i = 0; i < kIdentification.size(); ++i)
    rows[row++] = {Itm::PID4 + 4 * i, "PIDx, CIDx", kIdentification[i]};
  return rows;
}
constexpr auto kRegisters = registers();

// An instrumentation packet's header: [7:3] the port, [2] 0 for software,
// [1:0] the payload's size: 1 one byte, 2 two, 3 four.
std::uint8_t packet_header(int port, unsigned size) {
  const unsigned code = size == 4 ? 3 : size;
  return static_cast<std::uint8_t>((static_cast<unsigned>(port) << 3) | code);
}

}  // namespace

Itm::Itm(const std::uint64_t& cycles, const CoreDebug& debug, Tpiu& tpiu)
    : cycles_(cycles), debug_(debug), tpiu_(tpiu), registers_(kRegisters) {}

RegisterRead Itm::read(std::uint32_t offset) {
  if (is_stimulus(offset)) return (registers_[TCR] & ITMENA) && !sending() ? FIFOREADY : 0;
  switch (offset) {
    case TCR:
      return registers_[TCR] | (sending() ? BUSY : 0);
    case LAR:
      return std::nullopt;  // write-only
    case LSR:
      return SLI | (locked_ ? SLK : 0);
    default:
      return registers_.read(offset);
  }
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
  registers_.write(offset, value);
  return true;
}

std::uint64_t Itm::read_stable_until(std::uint32_t offset) const {
  if ((offset == TCR || is_stimulus(offset)) && sending()) return tpiu_.idle_from();
  return kNeverChanges;
}

void Itm::stimulus(int port, std::uint32_t value, unsigned size) {
  if (!debug_.trace_enabled() || !(registers_[TCR] & ITMENA) || !((registers_[TER] >> port) & 1u)) return;
  std::array<std::uint8_t, 5> packet{packet_header(port, size)};
  for (unsigned i = 0; i < size; ++i) packet[1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  tpiu_.send(port, std::span<const std::uint8_t>(packet.data(), 1 + size), cycles_);
}

}  // namespace vistrel::board
