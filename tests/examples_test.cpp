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

}  // namespace
}  // namespace vistrel::test
