// The example applications, each its own image, run from reset on the
// emulated board with the simulated module. Their golden pictures are checked
// by the screen tests examples/CMakeLists.txt registers, as a user's own are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <string>

#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

namespace fs = std::filesystem;

struct TimedExample {
  const char* image;  // in the firmware build directory
  const char* name;
  const char* args;  // what it is given and must send
};

void PrintTo(const TimedExample& example, std::ostream* out) { *out << example.image; }

class InterruptExamples : public testing::TestWithParam<TimedExample> {};

struct ExampleRun {
  CommandResult result;
  std::string vcd;
};

ExampleRun run_example(const TimedExample& example, const fs::path& directory, bool exact) {
  const fs::path vcd = directory / (std::string(example.name) + (exact ? ".exact.vcd" : ".vcd"));
  ExampleRun run{run_sim(std::string("run ") + VISTREL_FIRMWARE_DIR + "/" + example.image + " " + example.args +
                         " --vcd " + vcd.string() + (exact ? " --exact" : "")),
                 {}};
  std::ifstream in(vcd);
  run.vcd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// The examples that take interrupts give the same log, serial lines and
// waveform of every pin when every polling iteration is executed; the two
// runs go side by side.
TEST_P(InterruptExamples, GiveTheSameLogAndPinsInExactMode) {
  const TimedExample& example = GetParam();
  const fs::path& directory = process_directory("vistrel-examples");
  std::future<ExampleRun> exact_run =
      std::async(std::launch::async, [&] { return run_example(example, directory, true); });
  const ExampleRun fast = run_example(example, directory, false);
  const ExampleRun exact = exact_run.get();
  ASSERT_EQ(fast.result.status, 0) << fast.result.errors;
  ASSERT_EQ(exact.result.status, 0) << exact.result.errors;
  EXPECT_EQ(exact.result.output, fast.result.output);
  EXPECT_EQ(exact.vcd, fast.vcd);
  EXPECT_NE(fast.vcd.find("PA9"), std::string::npos);  // USART1's TX
}

INSTANTIATE_TEST_SUITE_P(
    , InterruptExamples,
    testing::Values(// a text across lines
                    TimedExample{"Clock.elf", "clock", "--expect-serial \"$(printf 'up 00:00:11\\r\\nup 00:00:12')\""},
                    TimedExample{"Thermometer.elf", "thermometer",
                                 "--adc PA1=1.65@0ms,2.5@3s --drive PA0=0@3700ms,1@3750ms "
                                 "--expect-serial 'chip 25.0 C, PA1 2500 mV'"}),
    [](const testing::TestParamInfo<TimedExample>& info) { return std::string(info.param.name); });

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
