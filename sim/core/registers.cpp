#include "registers.h"

#include <utility>

namespace vistrel::core {

// xPSR[26:25] = IT[1:0], xPSR[24] = T, xPSR[15:10] = IT[7:2]
std::uint32_t Registers::xpsr() const {
  return apsr | (static_cast<std::uint32_t>(itstate & 0x03) << 25) | (thumb ? 1u << 24 : 0u) |
         (static_cast<std::uint32_t>(itstate >> 2) << 10) | ipsr;
}

void Registers::set_xpsr(std::uint32_t value) {
  apsr = value & 0xF800'0000;
  ipsr = value & 0x1FF;
  thumb = (value >> 24) & 1;
  itstate = static_cast<std::uint8_t>(((value >> 25) & 0x03) | (((value >> 10) & 0x3F) << 2));
}

void Registers::set_control(std::uint8_t value) {
  value &= 3;
  if ((value ^ control) & 2) std::swap(r[kSp], other_sp);
  control = value;
}

}  // namespace vistrel::core
