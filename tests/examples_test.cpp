// The example applications, each its own image, run from reset on the
// emulated board with the simulated module: each reaches its idle loop with
// every frame taken, and leaves the picture of its golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

struct Example {
  const char* image;    // in the firmware build directory
  const char* bitmaps;  // the stored bitmaps beside it, or ""
  const char* golden;
  const char* checks;   // what else it is given and must send
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.image; }

class Examples : public testing::TestWithParam<Example> {};
class InterruptExamples : public testing::TestWithParam<Example> {};

// A line a second from the timer, the last the twelfth.
const Example kClock{"Clock.elf", "", "example_clock",
                     "--expect-serial \"$(printf 'up 00:00:11\\r\\nup 00:00:12')\" --fail-serial 'up 00:00:13'"};
// 1.65 V on PA1, 2.5 V from 3 s; the button pressed at 3.7 s switches to the bar.
const Example kThermometer{"Thermometer.elf", "", "example_thermometer",
                           "--adc PA1=1.65@0ms,2.5@3s --drive PA0=0@3700ms,1@3750ms "
                           "--expect-serial 'chip 25.0 C, PA1 1650 mV' --expect-serial 'chip 25.0 C, PA1 2500 mV'"};

std::string example_name(const testing::TestParamInfo<Example>& info) {
  return std::string(info.param.golden).substr(sizeof "example_" - 1);
}

// As a CI job checks a user's application: the command exits 0 only when the
// image reaches its idle loop with no fault, every frame taken, and the panel
// equal to the golden picture dot for dot.
TEST_P(Examples, RunToTheirGoldenPicture) {
  const Example& example = GetParam();
  const std::string bitmaps =
      *example.bitmaps ? std::string(" --bitmaps ") + VISTREL_SOURCE_DIR + "/" + example.bitmaps : "";
  const CommandResult result = run_sim(std::string("run ") + VISTREL_FIRMWARE_DIR + "/" + example.image + bitmaps +
                                       " --expect-png " + VISTREL_GOLDEN_DIR + "/" + example.golden + ".png " +
                                       example.checks);
  EXPECT_EQ(result.status, 0) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(, Examples,
                         testing::Values(Example{"Counter.elf", "", "example_counter", ""},
                                         Example{"Drawing.elf", "", "example_drawing", ""},
                                         Example{"Bitmaps.elf", "examples/bitmaps", "example_bitmaps", ""},
                                         kClock, kThermometer),
                         example_name);

// The examples that take interrupts give the same log, serial lines and
// waveform of every pin when every polling iteration is executed.
TEST_P(InterruptExamples, GiveTheSameLogAndPinsInExactMode) {
  const Example& example = GetParam();
  const fs::path directory = process_directory("vistrel-examples");
  std::string vcds[2];
  std::string logs[2];
  for (int exact = 0; exact < 2; ++exact) {
    const fs::path vcd = directory / (std::string(example.golden) + (exact ? ".exact.vcd" : ".vcd"));
    const CommandResult result = run_sim(std::string("run ") + VISTREL_FIRMWARE_DIR + "/" + example.image + " " +
                                         example.checks + " --vcd " + vcd.string() + (exact ? " --exact" : ""));
    ASSERT_EQ(result.status, 0) << result.errors;
    std::ifstream in(vcd);
    vcds[exact].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    logs[exact] = result.output;
  }
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(vcds[1], vcds[0]);
  EXPECT_NE(vcds[0].find("PA9"), std::string::npos);  // USART1's TX
}

INSTANTIATE_TEST_SUITE_P(, InterruptExamples, testing::Values(kClock, kThermometer), example_name);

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
