// Which instructions branch to their own address, as the assembler encodes
// them: every form of `b .` and `bl .`, and nothing that only lands there,
// nor the encodings beside B<c> that share its first bits.
#include "board/self_branch.h"

#include <gtest/gtest.h>

namespace vistrel::board {
namespace {

struct SelfBranchCase {
  const char* instruction;
  std::uint16_t first;
  std::uint16_t second;  // what follows a 16-bit instruction
  bool to_itself;
};

constexpr std::uint16_t kMovs = 0x2001;  // MOVS r0, #1

constexpr SelfBranchCase kCases[] = {
    {"b .", 0xE7FE, kMovs, true},           {"beq .", 0xD0FE, kMovs, true},     {"bhi .", 0xD8FE, kMovs, true},
    {"b.w .", 0xF7FF, 0xBFFE, true},        {"beq.w .", 0xF43F, 0xAFFE, true},  {"ble.w .", 0xF77F, 0xAFFE, true},
    {"bl .", 0xF7FF, 0xFFFE, true},         {"udf #254", 0xDEFE, kMovs, false}, {"svc 254", 0xDFFE, kMovs, false},
    {"pop {r4, pc}", 0xBD10, kMovs, false}, {"bx lr", 0x4770, kMovs, false},    {"b .+2", 0xE7FF, kMovs, false},
    {"b.w .+4", 0xF000, 0xB800, false},     {"b.w .+2", 0xF7FF, 0xBFFF, false}, {"bl .+4", 0xF000, 0xF800, false},
};

TEST(SelfBranch, IsABranchWhoseTargetIsItsOwnAddress) {
  for (const SelfBranchCase& c : kCases) EXPECT_EQ(branches_to_itself(c.first, c.second), c.to_itself) << c.instruction;
}

}  // namespace
}  // namespace vistrel::board
