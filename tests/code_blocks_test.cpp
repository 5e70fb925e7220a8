// Straight-line code counted ahead against every instruction counted on its
// own, as the board counts them while a debugger has a breakpoint set: the
// same pin changes at the same picosecond, the same stop at the same cycle,
// the same peak of the stack.
#include <gtest/gtest.h>

#include <future>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::Board;
using board::millis;

struct PinLog : board::PinListener {
  std::vector<board::PinEvent> events;
  void pin_changed(const board::PinEvent& event) override { events.push_back(event); }
};

struct Case {
  const char* name;
  std::string image;
  bool exact;
  Picoseconds until;
};

struct Outcome {
  std::vector<board::PinEvent> pins;
  rig::RunEnd end = rig::RunEnd::Fault;
  std::uint64_t cycles = 0;
  std::uint32_t pc = 0;
  std::uint32_t lowest_sp = 0;
  std::size_t faults = 0;
};

Outcome run(const Case& c, bool one_by_one) {
  rig::RigOptions options;
  options.board.exact = c.exact;
  const board::ElfImage image = board::ElfImage::load(c.image);
  rig::Rig rig(image, options);
  module::Module module(test_fonts(), module::Timing{}, &rig.busy());
  rig.add_frame_sink(module);
  PinLog log;
  rig.board().add_pin_listener(&log);
  // where the core never goes: the last halfword of flash
  if (one_by_one) {
    EXPECT_TRUE(rig.board().set_breakpoint(Board::kFlashBase + Board::kFlashSize - 2));
  }
  Outcome outcome;
  outcome.end = rig.run(c.until, millis(12'000));
  outcome.pins = log.events;
  outcome.cycles = rig.board().cycles();
  outcome.pc = rig.board().pc();
  outcome.lowest_sp = rig.board().lowest_stack_pointer();
  outcome.faults = rig.board().faults().size();
  return outcome;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CountedAhead : public testing::TestWithParam<Case> {};

TEST_P(CountedAhead, CountsWhatEachInstructionOnItsOwnAddsUpTo) {
  const Case& c = GetParam();
  std::future<Outcome> alone = std::async(std::launch::async, [&c] { return run(c, true); });
  const Outcome ahead = run(c, false);
  const Outcome reference = alone.get();
  EXPECT_EQ(ahead.end, reference.end);
  EXPECT_EQ(ahead.cycles, reference.cycles);
  EXPECT_EQ(ahead.pc, reference.pc);
  EXPECT_EQ(ahead.lowest_sp, reference.lowest_sp);
  EXPECT_EQ(ahead.faults, reference.faults);
  ASSERT_EQ(ahead.pins.size(), reference.pins.size());
  for (std::size_t i = 0; i < ahead.pins.size(); ++i) {
    const board::PinEvent &a = ahead.pins[i], &r = reference.pins[i];
    EXPECT_EQ(a.time, r.time) << "pin change " << i;
    EXPECT_EQ(std::pair(a.port, a.pin), std::pair(r.port, r.pin)) << "pin change " << i;
    EXPECT_EQ(a.level, r.level) << "pin change " << i;
  }
}

const std::string kFirmware = VISTREL_FIRMWARE_DIR;

INSTANTIATE_TEST_SUITE_P(
    Images, CountedAhead,
    testing::Values(
        // the clock switch, the wait states it sets and the SysTick waits of the start-up
        Case{"DemonstrationExact", VISTREL_ELF, true, millis(40)},
        Case{"DemonstrationFast", VISTREL_ELF, false, millis(60'000)},
        // a limit that falls inside straight-line code
        Case{"LimitInsideALine", VISTREL_ELF, true, millis(3) + 123'456},
        Case{"TickInterrupts", kFirmware + "/Exceptions_tick.elf", true, millis(100)},
        Case{"Faults", kFirmware + "/Exceptions_faults.elf", true, millis(100)},
        Case{"UsartInterrupts", kFirmware + "/Peripherals_usart_interrupts.elf", true, millis(60'000)},
        Case{"Timers", kFirmware + "/Peripherals_timers.elf", true, millis(60'000)},
        Case{"CycleLoops", kFirmware + "/CycleLoops.elf", true, millis(60'000)}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::test
