// The flag rules of data processing, in one place: the shifter with its
// carry, AddWithCarry, saturation.
#pragma once

#include <cstdint>

#include "decoded.h"

namespace vistrel::core::alu {

struct Result {
  std::uint32_t value;
  bool carry;
};

// Shift_C(): `amount` 0 leaves the value and the carry as they are.
inline Result shift_c(std::uint32_t value, Shift type, unsigned amount, bool carry_in) {
  if (type == Shift::Rrx) return {(carry_in ? 1u << 31 : 0u) | value >> 1, (value & 1) != 0};
  if (amount == 0) return {value, carry_in};
  switch (type) {
    case Shift::Lsl:
      if (amount > 32) return {0, false};
      return {amount == 32 ? 0 : value << amount, ((value >> (32 - amount)) & 1) != 0};
    case Shift::Lsr:
      if (amount > 32) return {0, false};
      return {amount == 32 ? 0 : value >> amount, ((value >> (amount - 1)) & 1) != 0};
    case Shift::Asr: {
      const std::uint32_t fill = (value >> 31) ? 0xFFFF'FFFFu : 0;  // the sign bit, copied in from the left
      if (amount >= 32) return {fill, fill != 0};
      return {value >> amount | fill << (31 - amount) << 1, ((value >> (amount - 1)) & 1) != 0};
    }
    default: {  // ROR
      const unsigned n = amount & 31;
      const std::uint32_t r = n ? value >> n | value << (32 - n) : value;
      return {r, (r >> 31) != 0};
    }
  }
}

struct Sum {
  std::uint32_t value;
  bool carry, overflow;
};

inline Sum add_with_carry(std::uint32_t x, std::uint32_t y, bool carry_in) {
  const std::uint64_t unsigned_sum = std::uint64_t{x} + y + (carry_in ? 1 : 0);
  const std::int64_t signed_sum =
      std::int64_t{static_cast<std::int32_t>(x)} + static_cast<std::int32_t>(y) + (carry_in ? 1 : 0);
  const auto value = static_cast<std::uint32_t>(unsigned_sum);
  return {value, (unsigned_sum >> 32) != 0, static_cast<std::int64_t>(static_cast<std::int32_t>(value)) != signed_sum};
}

// SignedSatQ() / UnsignedSatQ() to `bits` bits.
inline Result signed_saturate(std::int64_t value, unsigned bits) {
  const std::int64_t most = (std::int64_t{1} << (bits - 1)) - 1, least = -(std::int64_t{1} << (bits - 1));
  if (value > most) return {static_cast<std::uint32_t>(most), true};
  if (value < least) return {static_cast<std::uint32_t>(least), true};
  return {static_cast<std::uint32_t>(value), false};
}
inline Result unsigned_saturate(std::int64_t value, unsigned bits) {
  const std::int64_t most = (std::int64_t{1} << bits) - 1;
  if (value > most) return {static_cast<std::uint32_t>(most), true};
  if (value < 0) return {0, true};
  return {static_cast<std::uint32_t>(value), false};
}

}  // namespace vistrel::core::alu
