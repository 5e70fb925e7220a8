// The delay service inside the test image, seen through the SysTick registers.
#include <gtest/gtest.h>

#include <memory>

#include "board/chip/rcc.h"
#include "board/system/systick.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;
using board::SysTick;

constexpr std::uint32_t kSysTick = 0xE000'E010;

struct SysTickWrites : board::BusObserver {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;  // offset, value
  std::vector<std::uint32_t> loads() const {
    std::vector<std::uint32_t> values;
    for (const auto& [offset, value] : writes)
      if (offset == SysTick::LOAD) values.push_back(value);
    return values;
  }
  void bus_access(const board::BusAccess& a) override {
    if (a.write && a.address >= kSysTick && a.address < kSysTick + 0x10)
      writes.push_back({a.address - kSysTick, a.value});
  }
};

struct Timed {
  Picoseconds took;
  std::uint64_t cycles;
  SysTickWrites observed;
};

Timed timed_call(TestRig& rig, const std::string& function, std::uint32_t count, Picoseconds budget = millis(3000)) {
  Timed timed;
  rig.board().set_bus_observer(&timed.observed);
  const Picoseconds before = rig.board().now();
  const std::uint64_t cycles = rig.board().cycles();
  rig.call(function, {count}, budget);
  timed.took = rig.board().now() - before;
  timed.cycles = rig.board().cycles() - cycles;
  rig.board().set_bus_observer(nullptr);
  return timed;
}

// The test image with its core clock at `mhz` and the delay service told so:
// 72 from the crystal through the PLL, 36 with the AHB prescaler at 2, 8 on
// HSI with no crystal.
std::unique_ptr<TestRig> rig_at(std::uint32_t mhz) {
  rig::RigOptions options;
  options.board.hse_starts = mhz != 8;
  auto rig = std::make_unique<TestRig>(VISTREL_TEST_ELF, options);
  if (mhz == 36) {
    constexpr std::uint32_t kCfgr = 0x4002'1004, kHpreDiv2 = 0x8u << 4;
    rig->board().debug_write(kCfgr, *rig->board().rcc().read(board::Rcc::CFGR) | kHpreDiv2);
  }
  EXPECT_EQ(rig->board().rcc().hclk_hz(), mhz * 1'000'000);
  rig->call("Delay_Init", {mhz});
  return rig;
}

TEST(Delay, InitDerivesTheTickFactorsFromTheCoreClock) {
  struct Case {
    std::uint32_t sysclk, fac_us, fac_us_eighths, fac_ms;
  };
  for (const Case& c :
       {Case{72, 9, 0, 9000}, Case{36, 4, 4, 4500}, Case{8, 1, 0, 1000}, Case{7, 0, 7, 875}, Case{255, 31, 7, 31875}}) {
    SCOPED_TRACE(c.sysclk);
    TestRig rig;
    rig.board().debug_write(kSysTick + SysTick::CTRL, SysTick::CLKSOURCE);
    rig.call("Delay_Init", {c.sysclk});
    EXPECT_EQ(rig.read_symbol("fac_us", 1), c.fac_us);
    EXPECT_EQ(rig.read_symbol("fac_us_eighths", 1), c.fac_us_eighths);
    EXPECT_EQ(rig.read_symbol("fac_ms", 2), c.fac_ms);
    EXPECT_EQ(rig.board().systick().ctrl(), 0u);  // CLKSOURCE cleared: HCLK/8
  }
}

// The reload of each countdown is count x MHz / 8 ticks, a fraction rounded
// up, so the wait is exact for any whole number of MHz. In HCLK cycles of the
// cycle model, the wait is each countdown's LOAD + 1 ticks of 8 cycles (the
// first tick reloads the cleared counter) from its enable, less the enable's
// place in its tick (up to 7 cycles), plus the polling iteration that sees
// COUNTFLAG (up to 8 cycles: ldr 2, and.w 1, cmp 1, beq 1 + P 1 + W 2), plus
// the call's own instructions: together `beyond` cycles, exact on the model.
TEST(Delay, LoadsCountTimesFactorAndWaitsThatLong) {
  struct Case {
    std::uint32_t mhz;
    const char* function;
    std::uint32_t count;
    std::vector<std::uint32_t> loads;
    std::uint64_t beyond;  // cycles beyond the countdowns' ticks
  };
  const std::vector<Case> cases = {
      {72, "Delay_us", 50, {450}, 70},
      {72, "Delay_ms", 1000, {9'000'000}, 55},
      {72, "Delay_us", 1'864'135, {16'777'215}, 72},
      {72, "Delay_ms", 1864, {16'776'000}, 55},
      // beyond 24 bits the wait is made of countdowns that fit
      {72, "Delay_us", 2'000'000, {16'777'215, 1'222'785}, 114},
      {72, "Delay_ms", 2000, {16'777'215, 1'222'785}, 93},
      // 4.5 ticks a microsecond
      {36, "Delay_us", 50, {225}, 70},
      {36, "Delay_us", 1, {5}, 75},
      {36, "Delay_ms", 1000, {4'500'000}, 55},
      {36, "Delay_us", 4'000'000, {16'777'215, 1'222'785}, 107},
      {8, "Delay_us", 50, {50}, 51},
      {8, "Delay_ms", 1000, {1'000'000}, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << "(" << c.count << ") at " << c.mhz << " MHz");
    const Picoseconds asked = c.function == std::string("Delay_us") ? micros(c.count) : millis(c.count);
    const auto rig = rig_at(c.mhz);
    const Timed t = timed_call(*rig, c.function, c.count, asked + millis(1000));
    EXPECT_EQ(t.observed.loads(), c.loads);
    std::uint64_t ticks = 0;
    for (const std::uint32_t load : c.loads) ticks += load;
    const std::uint64_t countdowns = c.loads.size();
    EXPECT_EQ(t.cycles, 8 * (ticks + countdowns) + c.beyond);
    EXPECT_GE(t.took, asked);
    EXPECT_EQ(rig->board().systick().ctrl(), 0u);
    EXPECT_EQ(rig->board().systick().val(), 0u);
  }
}

TEST(Delay, AFittingWaitIsOneCountdownInTheseRegisterSteps) {
  TestRig rig;
  const Timed t = timed_call(rig, "Delay_us", 50);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> steps = {
      {SysTick::LOAD, 450}, {SysTick::VAL, 0}, {SysTick::CTRL, SysTick::ENABLE}, {SysTick::CTRL, 0}, {SysTick::VAL, 0}};
  EXPECT_EQ(t.observed.writes, steps);
}

TEST(Delay, ACountdownOfZeroTicksReturnsAtOnce) {
  struct Case {
    std::uint32_t sysclk;  // 0: the factors of a delay service not yet initialised
    std::uint32_t count;
  };
  for (const Case& c : {Case{72, 0}, Case{0, 50}}) {
    SCOPED_TRACE(testing::Message() << "Delay_Init(" << c.sysclk << "), Delay_us(" << c.count << ")");
    TestRig rig;
    rig.call("Delay_Init", {c.sysclk});
    const Timed t = timed_call(rig, "Delay_us", c.count);
    EXPECT_TRUE(t.observed.writes.empty());
    EXPECT_EQ(t.cycles, 53u);  // the call's own instructions
  }
}

TEST(Delay, ACountflagLeftSetDoesNotShortenTheWait) {
  TestRig rig;
  rig.board().debug_write(kSysTick + SysTick::LOAD, 10);
  rig.board().debug_write(kSysTick + SysTick::CTRL, SysTick::ENABLE);
  rig.board().idle_until(rig.board().now() + micros(20));
  rig.board().debug_write(kSysTick + SysTick::CTRL, 0);
  ASSERT_TRUE(rig.board().systick().ctrl() & SysTick::COUNTFLAG);
  EXPECT_GE(timed_call(rig, "Delay_us", 50).took, micros(50));
}

TEST(Delay, ClockSourceLeftAtHclkStillCountsAtHclkOverEight) {
  TestRig rig;
  rig.board().debug_write(kSysTick + SysTick::CTRL, SysTick::CLKSOURCE);
  const Picoseconds took = timed_call(rig, "Delay_us", 50).took;
  EXPECT_EQ(took, micros(51) + 83'334);  // 50 us, and the call's own instructions
}

}  // namespace
}  // namespace vistrel::test
