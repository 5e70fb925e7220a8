// Where the emulated STM32F103C8 has its memories: what an image must fit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::board::memory {

inline constexpr std::uint32_t kFlashBase = 0x0800'0000;
inline constexpr std::uint32_t kFlashSize = 64 * 1024;
inline constexpr std::uint32_t kRamBase = 0x2000'0000;
inline constexpr std::uint32_t kRamSize = 20 * 1024;

// Whether the `size` bytes from `address` all lie in the region.
constexpr bool within(std::uint64_t address, std::uint64_t size, std::uint32_t base, std::uint32_t region_size) {
  return address >= base && address - base <= region_size && size <= region_size - (address - base);
}

inline constexpr std::uint8_t kErased = 0xFF;

// How many bytes from the start of `flash` an image programmed, to the next
// halfword: past them the flash holds erased bytes only.
inline std::size_t programmed_extent(const std::vector<std::uint8_t>& flash) {
  const auto last = std::find_if(flash.rbegin(), flash.rend(), [](std::uint8_t byte) { return byte != kErased; });
  const auto extent = static_cast<std::size_t>(flash.rend() - last);
  return std::min(flash.size(), extent + (extent & 1));
}

}  // namespace vistrel::board::memory
