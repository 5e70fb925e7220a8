// The example applications, each its own image, run from reset on the
// emulated board with the simulated module: each reaches its idle loop with
// every frame taken, and leaves the picture of its golden file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

struct Example {
  const char* image;    // in the firmware build directory
  const char* bitmaps;  // the stored bitmaps beside it, or ""
  const char* golden;
  bool exact_too;  // also with every polling iteration executed: for those whose waits sleep, fast either way
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.image; }

class Examples : public testing::TestWithParam<Example> {};

// As a CI job checks a user's application: the command exits 0 only when the
// image reaches its idle loop with no fault, every frame taken, and the panel
// equal to the golden picture dot for dot; with polling loops skipped, and
// for some also with every iteration executed.
TEST_P(Examples, RunToTheirGoldenPicture) {
  const Example& example = GetParam();
  const std::string bitmaps =
      *example.bitmaps ? std::string(" --bitmaps ") + VISTREL_SOURCE_DIR + "/" + example.bitmaps : "";
  for (const char* mode : {"", " --exact"}) {
    if (*mode && !example.exact_too) continue;
    const CommandResult result = run_sim(std::string("run ") + VISTREL_FIRMWARE_DIR + "/" + example.image + bitmaps +
                                         " --expect-png " + VISTREL_GOLDEN_DIR + "/" + example.golden + ".png" + mode);
    EXPECT_EQ(result.status, 0) << mode << "\n" << result.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(, Examples,
                         testing::Values(Example{"Counter.elf", "", "example_counter", false},
                                         Example{"Drawing.elf", "", "example_drawing", false},
                                         Example{"Bitmaps.elf", "examples/bitmaps", "example_bitmaps", false},
                                         Example{"HalTick.elf", "", "example_hal_tick", true}),
                         [](const testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.golden).substr(sizeof "example_" - 1);
                         });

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
