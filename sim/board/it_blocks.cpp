#include "it_blocks.h"

#include <algorithm>
#include <bit>

#include "memory_map.h"

namespace vistrel::board {

namespace {

// A first halfword of 0b11101, 0b11110 or 0b11111 in bits [15:11] starts a
// 32-bit instruction.
std::uint32_t instruction_size(std::uint16_t first) { return first >> 11 >= 0b11101 ? 4 : 2; }

// IT: 0xBF in bits [15:8], a non-zero mask in bits [3:0] (zero is a hint).
// The mask's lowest set bit says how many instructions follow in the block.
int it_block_length(std::uint16_t first) {
  if ((first & 0xFF00) != 0xBF00 || (first & 0xF) == 0) return 0;
  return 4 - std::countr_zero(static_cast<unsigned>(first & 0xF));
}

}  // namespace

std::vector<std::uint8_t> it_block_interiors(const std::vector<std::uint8_t>& flash,
                                             const std::vector<CodeRange>& code) {
  std::vector<std::uint8_t> interiors(flash.size() / 2);
  const auto halfword = [&](std::uint32_t offset) {
    return static_cast<std::uint16_t>(flash[offset] | flash[offset + 1] << 8);
  };
  for (const CodeRange& range : code) {
    if (range.start < memory::kFlashBase || range.start - memory::kFlashBase >= flash.size()) continue;
    const std::uint32_t end = std::min<std::uint64_t>(range.end - memory::kFlashBase, flash.size());
    int in_block = 0;  // instructions of the current IT block still to come
    for (std::uint32_t at = (range.start - memory::kFlashBase) & ~1u; at + 1 < end;) {
      const std::uint16_t first = halfword(at);
      if (in_block > 0) {
        interiors[at / 2] = 1;
        --in_block;
      } else {
        in_block = it_block_length(first);
      }
      at += instruction_size(first);
    }
  }
  return interiors;
}

}  // namespace vistrel::board
