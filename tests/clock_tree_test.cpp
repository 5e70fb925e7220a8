// The clock tree as the chip has it, and SystemInit against it: what drives
// the system clock stays on, the PLL keeps its configuration while it runs,
// a switch shows in SWS once it has happened, and the crystal takes its
// start-up time.
#include <gtest/gtest.h>

#include "board/rcc.h"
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

// What the clock tree is at each RCC access.
struct ClockStates : board::BusObserver {
  board::Board* board = nullptr;
  std::vector<std::string> states;
  void bus_access(const board::BusAccess& a) override {
    if (a.address < kRcc || a.address >= kRcc + 0x400) return;
    const std::uint32_t cr = *board->rcc().read(Rcc::CR), cfgr = *board->rcc().read(Rcc::CFGR);
    const std::string state = std::string((cfgr & SWS) == SWS_PLL ? "PLL" : (cfgr & SWS) ? "HSE" : "HSI") +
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
  const std::vector<std::string> expected = {"PLL PLL on HSE on", "HSI PLL on HSE on", "HSI PLL off HSE off",
                                             "HSI PLL off HSE on", "HSI PLL on HSE on", "PLL PLL on HSE on"};
  EXPECT_EQ(states.states, expected);
  EXPECT_TRUE(rig.board().ignored_writes().listed().empty());
  EXPECT_EQ(rig.board().rcc().sysclk_hz(), 72'000'000u);
}

}  // namespace
}  // namespace vistrel::test
