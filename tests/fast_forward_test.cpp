// Fast-forward over polling loops against exact execution of every
// instruction: the same pin changes at the same picosecond, the same frames,
// the same VCD bytes, the same place and time where the run stops.
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "link/vcd_writer.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

struct Call {
  std::string function;
  std::vector<std::uint32_t> args;
};

struct Scenario {
  const char* name;
  std::string image;
  bool crystal = true;
  module::Timing timing;
  Picoseconds until = millis(20'000);
  std::vector<Call> calls;  // made from the idle loop after the boot
};

struct Trace {
  std::vector<link::LineEvent> lines;
  std::vector<link::Frame> frames;
  std::string vcd;
  Picoseconds end = 0;
  std::uint32_t pc = 0;
  rig::RunEnd run_end = rig::RunEnd::Fault;
  std::uint64_t skipped = 0;
};

Trace trace(const Scenario& scenario, bool exact) {
  rig::RigOptions options;
  options.board.exact = exact;
  options.board.hse_starts = scenario.crystal;
  const board::ElfImage image = board::ElfImage::load(scenario.image);
  rig::Rig rig(image, options);
  module::Module module(test_fonts(), scenario.timing, &rig.busy());
  Recording recording;
  std::ostringstream vcd;
  link::VcdWriter writer(vcd, false, false, rig.busy().reported_level());
  rig.add_line_sink(recording);
  rig.add_line_sink(writer);
  rig.add_frame_sink(recording);
  rig.add_frame_sink(module);

  Trace trace;
  trace.run_end = rig.run(scenario.until, millis(12'000));
  for (const Call& call : scenario.calls)
    EXPECT_TRUE(rig.call(call.function, call.args, rig.board().now() + millis(5'000))) << call.function;
  rig.finish();
  writer.finish(rig.board().now());
  trace.lines = recording.lines;
  trace.frames = recording.frames;
  trace.vcd = vcd.str();
  trace.end = rig.board().now();
  trace.pc = rig.board().pc();
  trace.skipped = rig.board().skipped_cycles();
  return trace;
}

module::Timing slow_module(Picoseconds boot) {
  module::Timing slow;
  slow.boot = boot;
  slow.frame = millis(1);
  slow.glyph = millis(5);
  slow.dot = micros(20);
  return slow;
}

const std::string kCycleDelays = std::string(VISTREL_FIRMWARE_DIR) + "/VistrelCycleDelays.elf";
const std::string kOwnStartup = std::string(VISTREL_FIRMWARE_DIR) + "/OwnStartup.elf";
const std::string kHalTick = std::string(VISTREL_FIRMWARE_DIR) + "/HalTick.elf";

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class FastForward : public testing::TestWithParam<Scenario> {};

// The two runs go side by side, each on a board of its own.
TEST_P(FastForward, GivesTheTraceOfExactExecution) {
  const Scenario& scenario = GetParam();
  std::future<Trace> exact_run = std::async(std::launch::async, [&scenario] { return trace(scenario, true); });
  const Trace fast = trace(scenario, false);
  const Trace exact = exact_run.get();
  EXPECT_EQ(fast.run_end, exact.run_end);
  EXPECT_EQ(fast.end, exact.end);
  EXPECT_EQ(fast.pc, exact.pc);
  ASSERT_EQ(fast.lines.size(), exact.lines.size());
  for (std::size_t i = 0; i < fast.lines.size(); ++i) {
    EXPECT_EQ(fast.lines[i].time, exact.lines[i].time) << "line event " << i;
    EXPECT_EQ(fast.lines[i].line, exact.lines[i].line) << "line event " << i;
    EXPECT_EQ(fast.lines[i].level, exact.lines[i].level) << "line event " << i;
  }
  ASSERT_EQ(fast.frames.size(), exact.frames.size());
  for (std::size_t i = 0; i < fast.frames.size(); ++i) {
    EXPECT_EQ(fast.frames[i].start, exact.frames[i].start);
    EXPECT_EQ(fast.frames[i].end, exact.frames[i].end);
    EXPECT_EQ(fast.frames[i].bytes, exact.frames[i].bytes);
  }
  EXPECT_TRUE(fast.vcd == exact.vcd);
  EXPECT_GT(fast.skipped, 0u);
  EXPECT_EQ(exact.skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FastForward,
    testing::Values(
        Scenario{"Demonstration", VISTREL_ELF, true, {}, millis(20'000), {}},
        Scenario{"NoCrystal", VISTREL_ELF, false, {}, millis(20'000), {}},
        Scenario{"SlowModule", VISTREL_ELF, true, slow_module(millis(1500)), millis(20'000), {}},
        // a limit inside the start-up wait stops both on the same instruction
        Scenario{"LimitInsideAWait", VISTREL_ELF, true, {}, millis(700) + 123'456, {}},
        // the waits on the cycle counter, each skipped to the read that ends it
        Scenario{"CycleCounterDelays", kCycleDelays, true, slow_module(millis(1500)), millis(20'000), {}},
        Scenario{"LimitInsideACycleCounterWait", kCycleDelays, true, {}, millis(700) + 123'457, {}},
        Scenario{"OwnStartUpOnTheCycleCounter", kOwnStartup, true, {}, millis(20'000), {}},
        // its own tick's interrupts come during the waits on the cycle counter
        Scenario{"OwnTickBesideTheCycleCounter", kHalTick, true, {}, millis(20'000), {}},
        Scenario{"DriverCalls",
                 VISTREL_TEST_ELF,
                 true,
                 slow_module(millis(20)),
                 millis(20'000),
                 {{"clear", {0}},
                  {"draw_circle", {0, 64, 32, 20}},
                  {"Delay_ms", {3}},
                  {"Delay_us", {77}},
                  {"print_U32_8x16_xy", {0, 3, 4, 4294967295u}},
                  {"inversely_area", {0, 0, 0, 127, 63}},
                  {"reset", {0}},
                  {"brightness", {0, 9}}}},
        // interrupt-driven: a 1 kHz tick with WFI delays and a loop on the count,
        // tasks switched by PendSV, and sleep on exit
        Scenario{"TickInterrupt", std::string(VISTREL_FIRMWARE_DIR) + "/Exceptions_tick.elf", true, {}, millis(2'000), {}},
        Scenario{"TaskSwitch", std::string(VISTREL_FIRMWARE_DIR) + "/Exceptions_switch.elf", true, {}, millis(2'000), {}},
        Scenario{"SleepOnExit", std::string(VISTREL_FIRMWARE_DIR) + "/Exceptions_sleep.elf", true, {}, millis(2'000), {}},
        // waits for the oscillators through their bits' bit-band aliases
        Scenario{"ClockThroughBitBand", std::string(VISTREL_FIRMWARE_DIR) + "/BitBand_clock.elf", true, {},
                 millis(2'000), {}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::test
