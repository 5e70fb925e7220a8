#include "tpiu.h"

#include <algorithm>
#include <array>

namespace vistrel::board {

namespace {

// PID4, PID5 .. PID7, PID0 .. PID3, CID0 .. CID3 from 0xFD0: the core's TPIU
constexpr std::array<std::uint32_t, 12> kIdentification = {0x04, 0x00, 0x00, 0x00, 0xA1, 0xB9,
                                                           0x0B, 0x00, 0x0D, 0x90, 0x05, 0xB1};

// The control registers, then the identification.
constexpr std::size_t kRows = 11 + kIdentification.size();
constexpr std::array<Register, kRows> registers() {
  std::array<Register, kRows> rows{};
  std::size_t row = 0;
  rows[row++] = {Tpiu::SSPSR, "SSPSR", 0xB};         // SSPSR[31:0]: port sizes 1, 2 and 4 bits; read-only
  rows[row++] = {Tpiu::CSPSR, "CSPSR", 0x1, 0xB};    // CSPSR[31:0]: the port size in use, one of those
  rows[row++] = {Tpiu::ACPR, "ACPR", 0, 0x1FFF};     // ACPR[12:0]: PRESCALER
  rows[row++] = {Tpiu::SPPR, "SPPR", 0x1, 0x3};      // SPPR[1:0]: TXMODE, 1 Manchester, 2 NRZ
  rows[row++] = {Tpiu::FFSR, "FFSR", 1u << 3};       // FFSR[3]: FtNonStop, the formatter cannot be stopped
  rows[row++] = {Tpiu::FFCR, "FFCR", 0x102, 0x102};  // FFCR[8]: TrigIn, FFCR[1]: EnFCont
  rows[row++] = {Tpiu::FSCR, "FSCR"};                // FSCR: no synchronisation counter
  rows[row++] = {Tpiu::CLAIMSET, "CLAIMSET", 0xF};   // four claim bits, kept by none here:
  rows[row++] = {Tpiu::CLAIMCLR, "CLAIMCLR"};        // they are for debuggers
  rows[row++] = {Tpiu::DEVID, "DEVID", 0xCA0};       // SWO in Manchester and NRZ, no trace input muxing
  rows[row++] = {Tpiu::DEVTYPE, "DEVTYPE", 0x11};    // a trace sink, a port
  for (std::uint32_t i = 0; i < kIdentification.size(); ++i)
    rows[row++] = {Tpiu::PID4 + 4 * i, "PIDx, CIDx", kIdentification[i]};
  return rows;
}
constexpr auto kRegisters = registers();

}  // namespace

Tpiu::Tpiu() : registers_(kRegisters) {}

RegisterRead Tpiu::read(std::uint32_t offset) { return registers_.read(offset); }

// The read-only registers ignore writes.
bool Tpiu::write(std::uint32_t offset, std::uint32_t value) {
  if (!registers_.holds(offset)) return false;
  registers_.write(offset, value);
  return true;
}

void Tpiu::send(int port, std::span<const std::uint8_t> bytes, std::uint64_t cycle) {
  idle_from_ = std::max(idle_from_, cycle) + bytes.size() * kBitsPerByte * (registers_[ACPR] + 1);
  if (wire_) wire_->swo_packet(port, bytes, idle_from_);
}

}  // namespace vistrel::board
