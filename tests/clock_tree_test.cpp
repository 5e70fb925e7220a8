// The clock tree as the chip has it, and SystemInit against it: what drives
// the system clock stays on, the PLL keeps its configuration while it runs,
// a switch shows in SWS once it has happened, the crystal takes its start-up
// time, and the firmware's clock set-up within the 1280 polls of HSERDY.
#include <gtest/gtest.h>

#include "board/chip/rcc.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;
using board::Rcc;

constexpr std::uint32_t kRcc = 0x4002'1000;
constexpr std::uint32_t HSION = 1u << 0, HSEON = 1u << 16, HSERDY = 1u << 17, HSEBYP = 1u << 18;
constexpr std::uint32_t PLLON = 1u << 24;
constexpr std::uint32_t SW = 0x3, SWS = 0xC, SWS_PLL = 0x8, PLLMUL = 0xFu << 18, PLLMUL_X6 = 0x4u << 18;

std::uint32_t rcc(board::Board& board, std::uint32_t offset) { return *board.rcc().read(offset); }

// On the booted test image the PLL, fed by the crystal, drives the system
// clock: each write below asks for what the chip refuses while it does.
TEST(ClockTree, WritesTheChipRefusesWhileThePllDrivesAreIgnoredAndReported) {
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t clear, set;  // the write: the register with these bits cleared and set
    std::uint32_t kept;        // bits that stay as they were
    const char* why;
  };
  const std::vector<Case> cases = {
      {"PLL off", Rcc::CR, PLLON, 0, PLLON, "PLLON stays set: the PLL drives the system clock"},
      {"crystal off", Rcc::CR, HSEON, 0, HSEON, "HSEON stays set: HSE drives the system clock, directly or through"},
      {"HSI off", Rcc::CR, HSION, 0, 0, ""},  // HSI drives nothing now: it may stop
      {"bypass on", Rcc::CR, 0, HSEBYP, HSEBYP, "HSEBYP changes only while HSE is off"},
      {"PLL multiplier", Rcc::CFGR, PLLMUL, PLLMUL_X6, PLLMUL, "PLLSRC, PLLXTPRE and PLLMUL stay as they are while"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    board::Board& board = rig.board();
    ASSERT_EQ(rcc(board, Rcc::CFGR) & SWS, SWS_PLL);
    const std::uint32_t before = rcc(board, c.offset);
    const std::size_t listed = board.ignored_writes().listed().size();
    board.debug_write(kRcc + c.offset, (before & ~c.clear) | c.set);
    EXPECT_EQ(rcc(board, c.offset) & c.kept, before & c.kept);
    const auto& ignored = board.ignored_writes().listed();
    ASSERT_EQ(ignored.size(), listed + (c.kept ? 1 : 0));
    if (c.kept) {
      EXPECT_EQ(ignored.back().why.rfind(c.why, 0), 0u) << ignored.back().why;
    }
    EXPECT_EQ(board.rcc().sysclk_hz(), 72'000'000u);
  }
}

// A switch resynchronises to both clocks: two cycles of the PLL's 72 MHz and
// two of HSI's 8 MHz, 278 ns. Until SWS shows it, the PLL drives and stays on.
TEST(ClockTree, ASwitchShowsInSwsOnceItHasHappened) {
  TestRig rig;
  board::Board& board = rig.board();
  const Picoseconds asked = board.now();
  const std::size_t listed = board.ignored_writes().listed().size();
  board.debug_write(kRcc + Rcc::CFGR, rcc(board, Rcc::CFGR) & ~SW);
  board.debug_write(kRcc + Rcc::CR, rcc(board, Rcc::CR) & ~PLLON);
  EXPECT_EQ(rcc(board, Rcc::CFGR) & SWS, SWS_PLL);
  EXPECT_TRUE(rcc(board, Rcc::CR) & PLLON);
  board.idle_until(asked + 250'000);
  EXPECT_EQ(rcc(board, Rcc::CFGR) & SWS, SWS_PLL);
  EXPECT_EQ(board.rcc().hclk_hz(), 72'000'000u);
  board.idle_until(asked + 300'000);
  EXPECT_EQ(rcc(board, Rcc::CFGR) & SWS, 0u);
  EXPECT_EQ(board.rcc().hclk_hz(), 8'000'000u);
  // now HSI drives: the PLL stops, and takes a new multiplier
  board.debug_write(kRcc + Rcc::CR, rcc(board, Rcc::CR) & ~PLLON);
  board.debug_write(kRcc + Rcc::CFGR, (rcc(board, Rcc::CFGR) & ~PLLMUL) | PLLMUL_X6);
  EXPECT_FALSE(rcc(board, Rcc::CR) & PLLON);
  EXPECT_EQ(rcc(board, Rcc::CFGR) & PLLMUL, PLLMUL_X6);
  EXPECT_EQ(board.ignored_writes().listed().size(), listed + 1);  // only the first PLLON clear
}

TEST(ClockTree, TheCrystalIsReadyItsStartUpTimeAfterHseon) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_TEST_ELF);
  rig::RigOptions options;
  options.board.hse_startup = micros(700);
  rig::Rig rig(image, options);
  board::Board& board = rig.board();
  board.debug_write(kRcc + Rcc::CR, HSION | HSEON);
  const Picoseconds on = board.now();
  board.idle_until(on + micros(699));
  EXPECT_FALSE(rcc(board, Rcc::CR) & HSERDY);
  board.idle_until(on + micros(700));
  EXPECT_TRUE(rcc(board, Rcc::CR) & HSERDY);
}

// SystemInit polls HSERDY at most 1280 times: at reset, with no wait states,
// a poll takes 7 cycles of HSI (ldr 2, lsls 1, bmi 1, subs 1, bne 1 + P 1),
// so a crystal may take up to 1280 x 7 / 8 MHz = 1120 us to start; one that
// takes longer leaves the firmware on HSI at 8 MHz.
TEST(ClockTree, SystemInitWaitsForTheCrystalAtMost1280Polls) {
  struct Case {
    const char* name;
    bool starts;
    Picoseconds startup;
    std::uint32_t sysclk;
  };
  const std::vector<Case> cases = {
      {"a crystal at once", true, 0, 72'000'000},
      {"a crystal in 1100 us", true, micros(1100), 72'000'000},
      {"a crystal in 1140 us", true, micros(1140), 8'000'000},
      {"no crystal", false, 0, 8'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::RigOptions options;
    options.board.hse_starts = c.starts;
    options.board.hse_startup = c.startup;
    TestRig rig(VISTREL_TEST_ELF, options);
    EXPECT_EQ(rig.board().rcc().sysclk_hz(), c.sysclk);
    EXPECT_EQ(rig.board().rcc().pclk1_hz(), c.sysclk == 72'000'000 ? 36'000'000u : c.sysclk);
    EXPECT_EQ(rig.board().rcc().pclk2_hz(), c.sysclk);
  }
}

// The reads of CR from the write that turns HSEON on to the next write
// anywhere: the polls of one start_hse.
struct HseReadyPolls : board::BusObserver {
  std::vector<std::size_t> counts;
  bool polling = false;
  std::uint32_t cr = 0;  // as last read or written
  void bus_access(const board::BusAccess& a) override {
    const bool is_cr = a.address == kRcc + Rcc::CR;
    if (a.write) {
      polling = is_cr && (a.value & HSEON) && !(cr & HSEON);
      if (polling) counts.push_back(0);
    } else if (polling && is_cr) {
      ++counts.back();
    }
    if (is_cr) cr = a.value;
  }
};

TEST(ClockTree, WithoutTheCrystalEachSystemInitPollsHserdy1280Times) {
  rig::RigOptions options;
  options.board.hse_starts = false;
  TestRig rig(VISTREL_TEST_ELF, options);
  HseReadyPolls polls;
  rig.board().set_bus_observer(&polls);
  rig.call("SystemInit", {});
  rig.board().set_bus_observer(nullptr);
  EXPECT_EQ(polls.counts, std::vector<std::size_t>{1280});
}

// What the clock tree is at each RCC access.
struct ClockStates : board::BusObserver {
  board::Board* board = nullptr;
  std::vector<std::string> states;
  void bus_access(const board::BusAccess& a) override {
    if (a.address < kRcc || a.address >= kRcc + 0x400) return;
    const std::uint32_t cr = *board->rcc().read(Rcc::CR), cfgr = *board->rcc().read(Rcc::CFGR);
    const std::string state = std::string((cfgr & SWS) == SWS_PLL ? "PLL"
                                          : (cfgr & SWS)          ? "HSE"
                                                                  : "HSI") +
                              ((cr & PLLON) ? " PLL on" : " PLL off") + ((cr & HSEON) ? " HSE on" : " HSE off");
    if (states.empty() || states.back() != state) states.push_back(state);
  }
};

// A second SystemInit, as main makes, runs from the PLL: it returns the clock
// tree to its reset state (HSI, PLL and crystal off) before it starts again,
// and writes nothing the chip ignores.
TEST(ClockTree, ASecondSystemInitReturnsTheClocksToTheirResetStateFirst) {
  TestRig rig;
  ClockStates states;
  states.board = &rig.board();
  rig.board().set_bus_observer(&states);
  rig.call("SystemInit", {});
  rig.board().set_bus_observer(nullptr);
  const std::vector<std::string> expected = {"PLL PLL on HSE on",  "HSI PLL on HSE on", "HSI PLL off HSE off",
                                             "HSI PLL off HSE on", "HSI PLL on HSE on", "PLL PLL on HSE on"};
  EXPECT_EQ(states.states, expected);
  EXPECT_TRUE(rig.board().ignored_writes().listed().empty());
  EXPECT_EQ(rig.board().rcc().sysclk_hz(), 72'000'000u);
}

// Clock interrupts enabled, a ready flag latched and the crystal bypassed
// before reset: SystemInit disables and clears them all.
TEST(ClockTree, SystemInitDisablesClockInterruptsClearsTheirFlagsAndTheBypass) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_TEST_ELF);
  rig::Rig rig(image);
  board::Board& board = rig.board();
  constexpr std::uint32_t kReadyInterrupts = 0x1Fu << 8, HSERDYF = 1u << 3;
  board.debug_write(kRcc + Rcc::CIR, kReadyInterrupts);
  board.debug_write(kRcc + Rcc::CR, HSION | HSEBYP);
  board.debug_write(kRcc + Rcc::CR, HSION | HSEBYP | HSEON);  // an external clock: ready at once
  ASSERT_EQ(rcc(board, Rcc::CIR), kReadyInterrupts | HSERDYF);
  ASSERT_EQ(rig.run(millis(100), millis(100)), rig::RunEnd::Idle);
  EXPECT_EQ(rcc(board, Rcc::CIR), 0u);
  EXPECT_FALSE(rcc(board, Rcc::CR) & HSEBYP);
  EXPECT_EQ(board.rcc().sysclk_hz(), 72'000'000u);
}

}  // namespace
}  // namespace vistrel::test
