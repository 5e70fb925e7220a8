// The Cortex-M3's bit-band aliases: each word of a 32 MB alias stands for one
// bit of the first 1 MB of SRAM or of the peripherals (alias = base +
// byte_offset * 32 + bit * 4).
#pragma once

#include <cstdint>
#include <optional>

namespace vistrel::board::bit_band {

inline constexpr std::uint32_t kSramAlias = 0x2200'0000;
inline constexpr std::uint32_t kPeripheralAlias = 0x4200'0000;
inline constexpr std::uint32_t kAliasSize = 0x0200'0000;
inline constexpr std::uint32_t kSramRegion = 0x2000'0000;
inline constexpr std::uint32_t kPeripheralRegion = 0x4000'0000;

// The access the core makes in the bit-band region for an access of `size`
// bytes to the alias: the same size, at the naturally aligned place that
// holds the bit, and where the bit lies in that value.
struct Target {
  std::uint32_t address;
  unsigned bit;
};

// `offset` into the alias of the region at `region`. Bits [1:0] of the alias
// address choose nothing.
constexpr Target target(std::uint32_t region, std::uint32_t offset, unsigned size) {
  const std::uint32_t byte = region + (offset >> 5);
  const std::uint32_t aligned = byte & ~(size - 1);
  return {aligned, (byte - aligned) * 8 + ((offset >> 2) & 7)};
}

// The region an alias address stands for, and its offset into the alias.
struct Alias {
  std::uint32_t region;
  std::uint32_t offset;
};

constexpr std::optional<Alias> alias(std::uint32_t address) {
  if (address - kSramAlias < kAliasSize) return Alias{kSramRegion, address - kSramAlias};
  if (address - kPeripheralAlias < kAliasSize) return Alias{kPeripheralRegion, address - kPeripheralAlias};
  return std::nullopt;
}

}  // namespace vistrel::board::bit_band
