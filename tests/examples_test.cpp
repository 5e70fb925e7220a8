// The example applications, each its own image, run from reset on the
// emulated board with the simulated module. Their golden pictures are checked
// by the screen tests examples/CMakeLists.txt registers, as a user's own are.
#include <gtest/gtest.h>

#include <string>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

// The counter prints each number at the top left with its 8 x 16 twin of
// print_string, and waits its 100 ms after each.
TEST(CounterExample, PrintsEachNumberAHundredMillisecondsApart) {
  TestRig rig(std::string(VISTREL_FIRMWARE_DIR) + "/Counter.elf", {}, module::Timing{});
  const auto& frames = rig.recording().frames;
  ASSERT_EQ(frames.size(), 100u);
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const std::string digits = std::to_string(n);
    Bytes expected = {0x00, 0x20, 0, 0, 0x26};
    expected.insert(expected.end(), digits.begin(), digits.end());
    expected.push_back(0);
    EXPECT_EQ(frames[n].bytes, expected) << "frame " << n;
    if (n > 0) {
      EXPECT_GE(frames[n].start - frames[n - 1].end, board::millis(100)) << "frame " << n;
    }
  }
}

// The application's own tick goes on while the driver sends: at each update
// the tick's count and the cycle counter's time agree to the millisecond, and
// each update comes at least its 250 ms of ticks after the one before.
TEST(HalTickExample, ItsTickKeepsTimeWhileFramesGoOut) {
  TestRig rig(std::string(VISTREL_FIRMWARE_DIR) + "/HalTick.elf", {}, module::Timing{});
  ASSERT_EQ(rig.boot_end(), rig::RunEnd::Idle);
  const auto& frames = rig.recording().frames;
  ASSERT_EQ(frames.size(), 22u);
  // the number of a positioned 8 x 16 number frame: 00 20 x y 26 digits 00
  auto number = [](const link::Frame& frame) {
    return std::stoul(std::string(frame.bytes.begin() + 5, frame.bytes.end() - 1));
  };
  unsigned long last_tick = 0;
  for (std::size_t update = 0; update < 10; ++update) {
    const unsigned long tick = number(frames[2 + 2 * update]), time = number(frames[3 + 2 * update]);
    EXPECT_LE(tick > time ? tick - time : time - tick, 1u) << "update " << update;
    if (update > 0) {
      EXPECT_GE(tick - last_tick, 250u) << "update " << update;
    }
    last_tick = tick;
  }
  EXPECT_GE(last_tick, 1000u + 9 * 250);
}

}  // namespace
}  // namespace vistrel::test
