// The delay service on the DWT cycle counter, inside the demonstration built
// with it: the same waits as the SysTick service, right across the counter's
// wrap, SysTick never touched, and a chip whose counter does not count.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "board/system/dwt.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

const std::string kImage = std::string(VISTREL_FIRMWARE_DIR) + "/VistrelCycleDelays.elf";
constexpr std::uint32_t kSysTick = 0xE000'E010, kCycleCount = 0xE000'1004;

// Every access to SysTick's registers, read or write.
struct SysTickAccesses : board::BusObserver {
  int count = 0;
  void bus_access(const board::BusAccess& a) override { count += a.address >= kSysTick && a.address < kSysTick + 0x10; }
};

// The demonstration brought up with its core at 72 MHz (or 36 with the AHB
// prescaler at 2), the delay service told so.
std::unique_ptr<TestRig> rig_at(std::uint32_t mhz, bool cycle_counter = true, bool exact = false) {
  rig::RigOptions options;
  options.board.cycle_counter = cycle_counter;
  options.board.exact = exact;
  auto rig = std::make_unique<TestRig>(kImage, options);
  if (mhz == 36) {
    constexpr std::uint32_t kCfgr = 0x4002'1004, kHpreDiv2 = 0x8u << 4;
    rig->board().debug_write(kCfgr, *rig->board().rcc().read(board::Rcc::CFGR) | kHpreDiv2);
  }
  rig->call("Delay_Init", {mhz});
  return rig;
}

std::uint64_t cycles_of(TestRig& rig, const std::string& function, std::uint32_t count, Picoseconds budget) {
  const std::uint64_t before = rig.board().cycles();
  rig.call(function, {count}, budget);
  return rig.board().cycles() - before;
}

// A wait is the SysTick service's: whole ticks of HCLK/8, a fraction of a tick
// rounded up, that is 8 x ceil(count x MHz / 8) cycles for Delay_us, count x
// MHz x 1000 for Delay_ms; plus the call's own instructions and the polls up
// to the one that ends the wait, some 90 cycles, each figure exact as the
// cycle model counts it.
TEST(CycleDelay, WaitsWhatTheSysTickServiceWaits) {
  struct Case {
    std::uint32_t mhz;
    const char* function;
    std::uint32_t count;
    std::uint32_t counter_at;  // CYCCNT at the call
    std::uint64_t cycles;
    std::uint64_t overhead;
  };
  const std::vector<Case> cases = {
      {72, "Delay_us", 50, 0, 3600, 90},
      {72, "Delay_us", 1, 0, 72, 90},
      {72, "Delay_ms", 1000, 0, 72'000'000, 85},
      // the counter wraps during the wait
      {72, "Delay_us", 50, 0xFFFF'FF00, 3600, 90},
      {72, "Delay_ms", 1000, 0xFF00'0000, 72'000'000, 85},
      // longer than half the counter's turn: in parts that each stay below it
      {72, "Delay_ms", 40'000, 0x1234'5678, 2'880'000'000, 90},
      // 4.5 ticks a microsecond: 50 us is 225 ticks, 1 us rounds up to 5
      {36, "Delay_us", 50, 0, 1800, 90},
      {36, "Delay_us", 1, 0, 40, 90},
      {36, "Delay_ms", 10, 0, 360'000, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << "(" << c.count << ") at " << c.mhz << " MHz from CYCCNT "
                                    << c.counter_at);
    const auto rig = rig_at(c.mhz);
    SysTickAccesses systick;
    rig->board().set_bus_observer(&systick);
    rig->board().debug_write(kCycleCount, c.counter_at);
    const std::uint64_t took = cycles_of(*rig, c.function, c.count, millis(60'000));
    EXPECT_EQ(took, c.cycles + c.overhead);
    EXPECT_EQ(systick.count, 0);
    rig->board().set_bus_observer(nullptr);
  }
}

// Fast-forward skips each wait to the read that ends it: the cycle count and
// the counter are those of executing every poll, across the wrap too.
TEST(CycleDelay, FastForwardEndsEachWaitWhereExactExecutionDoes) {
  struct Case {
    std::uint32_t count;
    std::uint32_t counter_at;
  };
  const std::array<std::unique_ptr<TestRig>, 2> rigs = {rig_at(72), rig_at(72, true, true)};
  for (const Case& c : {Case{1, 0}, Case{50, 0xFFFF'FF00}, Case{5000, 0xFFFF'0000}, Case{777, 0x7FFF'FFF0}}) {
    SCOPED_TRACE(testing::Message() << "Delay_us(" << c.count << ") from CYCCNT " << c.counter_at);
    std::array<std::uint64_t, 2> took{}, counter{};
    for (const bool exact : {false, true}) {
      TestRig* rig = rigs[exact].get();
      rig->board().debug_write(kCycleCount, c.counter_at);
      took[exact] = cycles_of(*rig, "Delay_us", c.count, millis(100));
      counter[exact] = *rig->board().dwt().peek(board::Dwt::CYCCNT);
    }
    EXPECT_EQ(took[0], took[1]);
    EXPECT_EQ(counter[0], counter[1]);
  }
}

// Delay_us_until answers what done() says at its end: once more after the
// wait, so a zero wait, which polls nothing, returns done()'s answer, and a
// wait done() never ends returns 0. done() is the driver's BUSY test, on
// the cycle counter's service and on SysTick's (the test image).
TEST(CycleDelay, DelayUntilAsksDoneOnceMoreAtTheEnd) {
  struct Case {
    std::uint32_t us;
    bool busy;
    std::uint32_t returned;
  };
  for (const std::string& path : {kImage, std::string(VISTREL_TEST_ELF)}) {
    TestRig rig(path);
    rig.call("Delay_Init", {72});
    const auto done = rig.board().image().symbol("busy_low()");
    ASSERT_TRUE(done) << path;
    for (const Case& c : {Case{0, false, 1}, Case{0, true, 0}, Case{5, false, 1}, Case{5, true, 0}}) {
      SCOPED_TRACE(testing::Message() << path << ": Delay_us_until(" << c.us << ") with BUSY " << c.busy);
      rig.rig().busy().set(rig.board().now(), c.busy);
      rig.call("Delay_us_until", {c.us, done->address | 1u});
      EXPECT_EQ(rig.board().returned_value(), c.returned);
    }
  }
}

TEST(CycleDelay, TheDemonstrationNeverTouchesSysTick) {
  const board::ElfImage image = board::ElfImage::load(kImage);
  rig::Rig rig(image);
  SysTickAccesses systick;
  rig.board().set_bus_observer(&systick);
  EXPECT_EQ(rig.run(millis(5000), millis(2000)), rig::RunEnd::Idle);
  EXPECT_EQ(systick.count, 0);
}

// Without a counting CYCCNT, Delay_Init falls back to counted loop
// iterations of at least 4 cycles each: never shorter than asked, and on the
// board's cycle model 6 cycles each (the taken branch refills the pipeline
// from flash, with its two wait states), and the call's own some 110.
TEST(CycleDelay, WithoutACountingCounterWaitsAtLeastAsLong) {
  struct Case {
    const char* function;
    std::uint32_t count;
    std::uint64_t cycles;
    std::uint64_t took;  // on the cycle model
  };
  const auto rig = rig_at(72, false);
  EXPECT_EQ(rig->read_symbol("counter_counts", 1), 0u);
  for (const Case& c : {Case{"Delay_us", 50, 3600, 900 * 6 + 111}, Case{"Delay_us", 1, 72, 18 * 6 + 111},
                        Case{"Delay_ms", 10, 720'000, 180'000 * 6 + 105}}) {
    SCOPED_TRACE(testing::Message() << c.function << "(" << c.count << ")");
    const std::uint64_t took = cycles_of(*rig, c.function, c.count, millis(1000));
    EXPECT_GE(took, c.cycles);
    EXPECT_EQ(took, c.took);
  }
}

// The demonstration still shows its screen on such a chip: the link's timing
// only stretches.
TEST(CycleDelay, WithoutACountingCounterTheDemonstrationStillSendsItsFrames) {
  rig::RigOptions options;
  options.board.cycle_counter = false;
  TestRig rig(kImage, options, module::Timing{});
  EXPECT_EQ(rig.boot_end(), rig::RunEnd::Idle);
  EXPECT_EQ(rig.recording().frames.size(), 6u);
  EXPECT_TRUE(rig.recording().faults.empty());
}

// A frame whose BUSY stays high is dropped after the bound, waited on the
// cycle counter with BUSY read between its reads: 1000 us, and 5.5 us of the
// frame's own instructions around it.
TEST(CycleDelay, BoundsTheBusyWait) {
  TestRig rig(kImage);
  rig.rig().busy().set(rig.board().now(), true);
  rig.call("set_busy_timeout", {1000});
  const Picoseconds before = rig.board().now();
  rig.call("brightness", {0, 255});
  const Picoseconds took = rig.board().now() - before;
  EXPECT_EQ(took, micros(1005) + micros(1) / 2);
  EXPECT_EQ(rig.read_symbol("frames_dropped", 4), 1u);
}

}  // namespace
}  // namespace vistrel::test
