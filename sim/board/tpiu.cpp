#include "tpiu.h"

#include <algorithm>
#include <array>

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's TPIU
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0xA1, 0xB9,
                                                           0x0B, 0x00, 0x0D, 0x90, 0x05, 0xB1};
constexpr std::uint32_t kDevid = 0xCA0;   // DEVID: SWO in Manchester and NRZ, no trace input muxing
constexpr std::uint32_t kDevtype = 0x11;  // DEVTYPE: a trace sink, a port

}  // namespace

RegisterRead Tpiu::read(std::uint32_t offset) {
  switch (offset) {
    case SSPSR:
      return kSspsr;
    case CSPSR:
      return cspsr_;
    case ACPR:
      return acpr_;
    case SPPR:
      return sppr_;
    case FFSR:
      return FtNonStop;
    case FFCR:
      return ffcr_;
    case FSCR:
      return 0;
    case CLAIMSET:
      return 0xF;  // four claim bits
    case CLAIMCLR:
      return 0;  // none claimed
    case DEVID:
      return kDevid;
    case DEVTYPE:
      return kDevtype;
    default:
      break;
  }
  if (offset >= PID4 && offset % 4 == 0 && (offset - PID4) / 4 < kIdentification.size())
    return kIdentification[(offset - PID4) / 4];
  return std::nullopt;
}

bool Tpiu::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CSPSR:
      cspsr_ = value & kSspsr;
      return true;
    case ACPR:
      acpr_ = value & kAcprBits;
      return true;
    case SPPR:
      sppr_ = value & kSpprBits;
      return true;
    case FFCR:
      ffcr_ = value & kFfcrBits;
      return true;
    case CLAIMSET:
    case CLAIMCLR:
      return true;  // the claim bits are for debuggers: kept by none here
    default:
      return read(offset).has_value();  // the read-only registers ignore writes
  }
}

void Tpiu::send(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle) {
  idle_from_ = std::max(idle_from_, cycle) + bytes.size() * kBitsPerByte * (acpr_ + 1);
  if (wire_) wire_->swo_packet(port, bytes, idle_from_);
}

}  // namespace vistrel::board
