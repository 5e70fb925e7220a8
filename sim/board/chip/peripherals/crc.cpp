#include "crc.h"

namespace vistrel::board {

namespace {
constexpr std::uint32_t kPolynomial = 0x04C1'1DB7;

constexpr Register kRegisters[] = {
    {Crc::DR, "DR", Crc::kInitial},                   // DR[31:0]: the CRC so far; a write feeds it a word
    {Crc::IDR, "IDR", 0, 0xFF, NarrowWrite::Merged},  // IDR[7:0]: a byte of storage, a byte lane of its own
    {Crc::CR, "CR", 0},                               // CR[0]: RESET, reads 0
};
}  // namespace

Crc::Crc() : registers_(kRegisters) {}

std::uint32_t Crc::step(std::uint32_t crc, std::uint32_t word) {
  crc ^= word;
  for (int bit = 0; bit < 32; ++bit) crc = (crc & 0x8000'0000u) ? (crc << 1) ^ kPolynomial : crc << 1;
  return crc;
}

bool Crc::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case DR:
      registers_[DR] = step(registers_[DR], value);
      return true;
    case CR:
      if (value & RESET) registers_[DR] = kInitial;
      return true;
    default:
      if (!registers_.holds(offset)) return false;
      registers_.write(offset, value);
      return true;
  }
}

}  // namespace vistrel::board
