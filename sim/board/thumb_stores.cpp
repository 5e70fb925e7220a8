#include "thumb_stores.h"

#include "memory_map.h"

namespace vistrel::board {

namespace {

// The Thumb-2 encodings of the ARMv7-M architecture that write memory, by
// the first halfword of the instruction.
bool may_store(std::uint16_t first) {
  const bool load_bit = (first & 0x0010) != 0;  // L in the 32-bit load and store groups
  switch (first >> 9) {
    case 0b1110100:  // 32-bit multiple, dual and exclusive transfers
    case 0b1111100:  // 32-bit single transfers
    case 0b1110110:  // coprocessor transfers
    case 0b1110111:
    case 0b1111110:
    case 0b1111111:
      return !load_bit;
    default:
      break;
  }
  if ((first >> 11) >= 0b11101) return false;  // other 32-bit groups: data processing, branches
  return ((first & 0xF000) == 0x5000 && (first & 0x0E00) < 0x0600)  // STR, STRH, STRB (register)
         || (first & 0xF800) == 0x6000                               // STR (immediate)
         || (first & 0xF800) == 0x7000                               // STRB (immediate)
         || (first & 0xF800) == 0x8000                               // STRH (immediate)
         || (first & 0xF800) == 0x9000                               // STR (SP-relative)
         || (first & 0xFE00) == 0xB400                               // PUSH
         || (first & 0xF800) == 0xC000;                              // STMIA
}

}  // namespace

// Erased flash past the image is judged once, for all of it.
std::vector<std::uint8_t> thumb_stores(const std::vector<std::uint8_t>& flash) {
  constexpr std::uint16_t kErasedHalfword = memory::kErased << 8 | memory::kErased;
  std::vector<std::uint8_t> stores(flash.size() / 2, may_store(kErasedHalfword) ? 1 : 0);
  const std::size_t programmed = memory::programmed_extent(flash) / 2;
  for (std::size_t i = 0; i < programmed; ++i)
    stores[i] = may_store(static_cast<std::uint16_t>(flash[2 * i] | flash[2 * i + 1] << 8)) ? 1 : 0;
  return stores;
}

}  // namespace vistrel::board
