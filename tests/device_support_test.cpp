// The device support as the images link it: the stack the linker script sets
// aside, and how deep the firmware goes into it.
#include <gtest/gtest.h>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

// Runs Thumb code placed in RAM from the idle loop, always at one address:
// the core runs what was placed there last.
void run_in_ram(TestRig& rig, const std::vector<std::uint16_t>& code) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t halfword : code) {
    bytes.push_back(static_cast<std::uint8_t>(halfword));
    bytes.push_back(static_cast<std::uint8_t>(halfword >> 8));
  }
  const std::uint32_t at = board::Board::kRamBase + 0x4800;
  rig.board().write_bytes(at, bytes);
  EXPECT_EQ(rig.board().call(at | 1, {}, rig.board().now() + board::millis(1)), board::StopReason::Returned);
}

TEST(DeviceSupport, TheBoardKeepsTheLowestStackPointer) {
  TestRig rig;
  constexpr std::uint16_t kSub256 = 0xB0C0, kAdd256 = 0xB040, kSub384 = 0xB0E0, kAdd384 = 0xB060, kBxLr = 0x4770;
  run_in_ram(rig, {kSub256, kAdd256, kBxLr});
  const std::uint32_t after_256 = rig.board().lowest_stack_pointer();
  run_in_ram(rig, {kSub384, kAdd384, kBxLr});
  EXPECT_EQ(after_256 - rig.board().lowest_stack_pointer(), 128u);
}

}  // namespace
}  // namespace vistrel::test
