// Helpers the two decoders share: bit fields and the common outcomes.
#pragma once

#include <bit>
#include <cstdint>

#include "decoded.h"

namespace vistrel::core::fields {

constexpr std::uint32_t bits(std::uint32_t value, int high, int low) {
  return (value >> low) & ((1u << (high - low + 1)) - 1);
}
constexpr bool bit(std::uint32_t value, int n) { return (value >> n) & 1; }
// BadReg(): SP or PC where the manual allows neither.
constexpr bool bad_reg(std::uint32_t r) { return r == 13 || r == 15; }

inline Decoded op(Op o) {
  Decoded d;
  d.op = o;
  return d;
}
inline Decoded undefined() { return op(Op::Undefined); }
// An encoding of an extension the Cortex-M3 does not have (DSP, ARMv7E-M),
// of another profile (Advanced SIMD, SETEND) or a later architecture
// (ARMv8-M's load-acquire and store-release): undefined here.
inline constexpr const char kOtherExtension[] =
    "an extension the Cortex-M3 does not have (DSP, Advanced SIMD, SETEND, ARMv8-M)";
inline Decoded other_extension() {
  Decoded d = undefined();
  d.why = kOtherExtension;
  return d;
}
inline Decoded unpredictable(const char* why) {
  Decoded d = op(Op::Unpredictable);
  d.why = why;
  return d;
}
inline std::uint8_t reg(std::uint32_t r) { return static_cast<std::uint8_t>(r); }

// DecodeImmShift(): a shift type and 5-bit amount as the manual decodes them.
inline void immediate_shift(Decoded& d, std::uint32_t type, std::uint32_t imm5) {
  d.operand = Operand2::ShiftedRegister;
  switch (type) {
    case 0:
      d.shift = Shift::Lsl;
      d.amount = static_cast<std::uint8_t>(imm5);
      break;
    case 1:
      d.shift = Shift::Lsr;
      d.amount = static_cast<std::uint8_t>(imm5 ? imm5 : 32);
      break;
    case 2:
      d.shift = Shift::Asr;
      d.amount = static_cast<std::uint8_t>(imm5 ? imm5 : 32);
      break;
    default:
      d.shift = imm5 ? Shift::Ror : Shift::Rrx;
      d.amount = static_cast<std::uint8_t>(imm5 ? imm5 : 1);
      break;
  }
}

inline int bit_count(std::uint32_t v) { return std::popcount(v); }

}  // namespace vistrel::core::fields
