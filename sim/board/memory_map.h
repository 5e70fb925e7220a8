// Where the emulated STM32F103C8 has its memories: what an image must fit.
#pragma once

#include <cstdint>

namespace vistrel::board::memory {

inline constexpr std::uint32_t kFlashBase = 0x0800'0000;
inline constexpr std::uint32_t kFlashSize = 64 * 1024;
inline constexpr std::uint32_t kRamBase = 0x2000'0000;
inline constexpr std::uint32_t kRamSize = 20 * 1024;

// Whether the `size` bytes from `address` all lie in the region.
constexpr bool within(std::uint64_t address, std::uint64_t size, std::uint32_t base, std::uint32_t region_size) {
  return address >= base && address - base <= region_size && size <= region_size - (address - base);
}

}  // namespace vistrel::board::memory
