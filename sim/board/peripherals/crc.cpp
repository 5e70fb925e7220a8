#include "crc.h"

namespace vistrel::board {

namespace {
constexpr std::uint32_t kPolynomial = 0x04C1'1DB7;
}  // namespace

std::uint32_t Crc::step(std::uint32_t crc, std::uint32_t word) {
  crc ^= word;
  for (int bit = 0; bit < 32; ++bit) crc = (crc & 0x8000'0000u) ? (crc << 1) ^ kPolynomial : crc << 1;
  return crc;
}

RegisterRead Crc::read(std::uint32_t offset) {
  switch (offset) {
    case DR:
      return dr_;
    case IDR:
      return idr_;
    case CR:
      return 0;  // RESET reads 0
    default:
      return std::nullopt;
  }
}

bool Crc::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case DR:
      dr_ = step(dr_, value);
      return true;
    case IDR:
      idr_ = static_cast<std::uint8_t>(value);
      return true;
    case CR:
      if (value & RESET) dr_ = kInitial;
      return true;
    default:
      return false;
  }
}

}  // namespace vistrel::board
