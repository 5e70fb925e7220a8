// Which instructions an IT makes conditional, from instruction boundaries
// decoded from the start of the code: never a halfword that only looks like
// an IT, such as the second half of a 32-bit branch or a word of a literal pool.
#include "board/it_blocks.h"

#include <gtest/gtest.h>

#include <set>

#include "board/memory_map.h"

namespace vistrel::board {
namespace {

struct ItCase {
  const char* name;
  std::vector<std::uint16_t> code;  // halfwords from the start of flash
  std::uint32_t code_end;           // bytes of it that are code; the rest is data
  std::set<std::uint32_t> inside;   // offsets of the instructions inside an IT block
};

constexpr std::uint16_t kMovs = 0x2001;  // MOVS r0, #1

const std::vector<ItCase> kCases = {
    {"ITE EQ: two instructions", {0xBF0C, kMovs, kMovs, kMovs}, 8, {2, 4}},
    {"ITTTT: four, one of them 32-bit", {0xBF01, kMovs, 0xF44F, 0x6180, kMovs, kMovs, kMovs}, 14, {2, 4, 8, 10}},
    {"B.W whose second half reads 0xBFD4", {0xF7FF, 0xBFD4, kMovs, kMovs}, 8, {}},
    {"NOP hint 0xBF00 is no IT", {0xBF00, kMovs, kMovs}, 6, {}},
    {"a literal pool word after the code", {kMovs, 0x4770, 0xBF0C, 0x0000, kMovs}, 4, {}},
};

TEST(ItBlocks, FromTheDecodedBoundariesOfTheCodeOnly) {
  for (const ItCase& c : kCases) {
    std::vector<std::uint8_t> flash(64, 0xFF);
    for (std::size_t i = 0; i < c.code.size(); ++i) {
      flash[2 * i] = static_cast<std::uint8_t>(c.code[i]);
      flash[2 * i + 1] = static_cast<std::uint8_t>(c.code[i] >> 8);
    }
    const std::vector<std::uint8_t> inside =
        it_block_interiors(flash, {{memory::kFlashBase, memory::kFlashBase + c.code_end}});
    std::set<std::uint32_t> found;
    for (std::uint32_t i = 0; i < inside.size(); ++i)
      if (inside[i]) found.insert(2 * i);
    EXPECT_EQ(found, c.inside) << c.name;
  }
}

}  // namespace
}  // namespace vistrel::board
