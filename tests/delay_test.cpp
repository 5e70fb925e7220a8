// The delay service inside the test image, seen through the SysTick registers.
#include <gtest/gtest.h>

#include "board/systick.h"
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
  SysTickWrites observed;
};

Timed timed_call(TestRig& rig, const std::string& function, std::uint32_t count) {
  Timed timed;
  rig.board().set_bus_observer(&timed.observed);
  const Picoseconds before = rig.board().now();
  rig.call(function, {count}, millis(3000));
  timed.took = rig.board().now() - before;
  rig.board().set_bus_observer(nullptr);
  return timed;
}

TEST(Delay, InitDerivesTheTickFactorsFromTheCoreClock) {
  struct Case {
    std::uint32_t sysclk, fac_us, fac_ms;
  };
  for (const Case& c : {Case{72, 9, 9000}, Case{36, 4, 4000}, Case{255, 31, 31000}}) {
    SCOPED_TRACE(c.sysclk);
    TestRig rig;
    rig.board().debug_write(kSysTick + SysTick::CTRL, SysTick::CLKSOURCE);
    rig.call("Delay_Init", {c.sysclk});
    EXPECT_EQ(rig.read_symbol("fac_us", 1), c.fac_us);
    EXPECT_EQ(rig.read_symbol("fac_ms", 2), c.fac_ms);
    EXPECT_EQ(rig.board().systick().ctrl(), 0u);  // CLKSOURCE cleared: HCLK/8
  }
}

// The reload of each countdown, and the wait: count x factor ticks of 1/9 us
// (one more tick for the reload itself, plus the instructions of the call).
TEST(Delay, LoadsCountTimesFactorAndWaitsThatLong) {
  struct Case {
    const char* function;
    std::uint32_t count;
    std::vector<std::uint32_t> loads;
  };
  const std::vector<Case> cases = {
      {"Delay_us", 50, {450}},
      {"Delay_ms", 1000, {9'000'000}},
      {"Delay_us", 1'864'135, {16'777'215}},
      {"Delay_ms", 1864, {16'776'000}},
      // beyond 24 bits the wait is made of countdowns that fit
      {"Delay_us", 2'000'000, {16'777'215, 1'222'785}},
      {"Delay_ms", 2000, {16'777'215, 1'222'785}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << "(" << c.count << ")");
    TestRig rig;
    const Timed t = timed_call(rig, c.function, c.count);
    EXPECT_EQ(t.observed.loads(), c.loads);
    std::uint64_t ticks = 0;
    for (const std::uint32_t load : c.loads) ticks += load;
    const Picoseconds wanted = ticks * board::kPicosPerMicro / 9;
    EXPECT_GE(t.took, wanted);
    EXPECT_LT(t.took, wanted + wanted / 1000 + micros(5));
    EXPECT_EQ(rig.board().systick().ctrl(), 0u);
    EXPECT_EQ(rig.board().systick().val(), 0u);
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
    std::uint32_t sysclk;  // 7: below 8 MHz the factor is 0
    std::uint32_t count;
  };
  for (const Case& c : {Case{72, 0}, Case{7, 50}}) {
    SCOPED_TRACE(testing::Message() << "Delay_Init(" << c.sysclk << "), Delay_us(" << c.count << ")");
    TestRig rig;
    rig.call("Delay_Init", {c.sysclk});
    const Timed t = timed_call(rig, "Delay_us", c.count);
    EXPECT_TRUE(t.observed.writes.empty());
    EXPECT_LT(t.took, micros(2));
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
  EXPECT_GE(took, micros(50));
  EXPECT_LT(took, micros(52));
}

}  // namespace
}  // namespace vistrel::test
