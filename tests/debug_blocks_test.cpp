// The core's debug blocks as start-up code and the delay service meet them:
// reset values at their addresses, the cycle counter's two enables, the
// ITM's packets timed on the SWO pin, and what the models refuse.
#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

#include "board/system/core_debug.h"
#include "board/system/dwt.h"
#include "board/system/itm.h"
#include "board/system/tpiu.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::CoreDebug;
using board::Dwt;
using board::Itm;
using board::Tpiu;

TEST(DebugBlocks, ReadTheirResetValuesWhereTheCoreHasThem) {
  struct Case {
    const char* name;
    std::uint32_t address, value;
  };
  const board::ElfImage image = board::ElfImage::load(VISTREL_TEST_ELF);
  board::Board board(image);
  for (const Case& c : {
           Case{"DHCSR: no debugger has enabled halting", 0xE000'EDF0, 0},
           Case{"DEMCR: trace off", 0xE000'EDFC, 0},
           Case{"DWT_CTRL: four comparators, a cycle counter", 0xE000'1000, 0x4000'0000},
           Case{"DWT_CYCCNT", 0xE000'1004, 0},
           Case{"DWT_FUNCTION0", 0xE000'1028, 0},
           Case{"DWT_PID0", 0xE000'1FE0, 0x02},
           Case{"DWT_CID1", 0xE000'1FF4, 0xE0},
           Case{"ITM stimulus port 0: 0 while the ITM is off", 0xE000'0000, 0},
           Case{"ITM_TER", 0xE000'0E00, 0},
           Case{"ITM_TCR", 0xE000'0E80, 0},
           Case{"ITM_LSR: locked", 0xE000'0FB4, 3},
           Case{"ITM_PID0", 0xE000'0FE0, 0x01},
           Case{"ITM_CID3", 0xE000'0FFC, 0xB1},
           Case{"TPIU_SSPSR: ports of 1, 2 and 4 bits", 0xE004'0000, 0xB},
           Case{"TPIU_CSPSR: 1 bit", 0xE004'0004, 1},
           Case{"TPIU_ACPR", 0xE004'0010, 0},
           Case{"TPIU_SPPR: Manchester", 0xE004'00F0, 1},
           Case{"TPIU_FFSR: FtNonStop", 0xE004'0300, 0x8},
           Case{"TPIU_FFCR: TrigIn, EnFCont", 0xE004'0304, 0x102},
           Case{"TPIU_DEVID", 0xE004'0FC8, 0xCA0},
           Case{"TPIU_DEVTYPE", 0xE004'0FCC, 0x11},
           Case{"TPIU_PID0", 0xE004'0FE0, 0xA1},
           Case{"TPIU_CID3", 0xE004'0FFC, 0xB1},
       }) {
    EXPECT_EQ(debug_word(board, c.address), c.value) << c.name;
  }
}

// CYCCNT counts the core's cycles while both DEMCR.TRCENA and
// DWT_CTRL.CYCCNTENA are set, holds otherwise, wraps at 32 bits, and on a
// chip without a counter never counts.
TEST(DebugBlocks, TheCycleCounterCountsWhileBothEnablesAreSet) {
  struct Case {
    const char* name;
    bool trace, enable, has_counter;
    std::uint32_t from, after_1000;
  };
  for (const Case& c : {
           Case{"both set", true, true, true, 0, 1000},
           Case{"both set, across the wrap", true, true, true, 0xFFFF'FF00, 1000 - 0x100},
           Case{"TRCENA clear", false, true, true, 5, 5},
           Case{"CYCCNTENA clear", true, false, true, 5, 5},
           Case{"no counter on the chip", true, true, false, 5, 0},
       }) {
    SCOPED_TRACE(c.name);
    std::uint64_t cycles = 0;
    Dwt* dwt = nullptr;
    CoreDebug debug([&dwt] { dwt->trace_changed(); });
    Dwt model(cycles, debug, c.has_counter);
    dwt = &model;
    model.write(Dwt::CYCCNT, c.from);
    debug.write(CoreDebug::DEMCR, c.trace ? CoreDebug::TRCENA : 0);
    model.write(Dwt::CTRL, c.enable ? Dwt::CYCCNTENA : 0);
    cycles += 1000;
    EXPECT_EQ(*model.read(Dwt::CYCCNT), c.after_1000);
    EXPECT_EQ((*model.read(Dwt::CTRL) & Dwt::NOCYCCNT) != 0, !c.has_counter);
  }
}

TEST(DebugBlocks, TraceSwitchedOffMidwayKeepsTheCountSoFar) {
  std::uint64_t cycles = 0;
  Dwt* dwt = nullptr;
  CoreDebug debug([&dwt] { dwt->trace_changed(); });
  Dwt model(cycles, debug, true);
  dwt = &model;
  debug.write(CoreDebug::DEMCR, CoreDebug::TRCENA);
  model.write(Dwt::CTRL, Dwt::CYCCNTENA);
  cycles = 300;
  debug.write(CoreDebug::DEMCR, 0);
  cycles = 900;
  EXPECT_EQ(*model.read(Dwt::CYCCNT), 300u);
  debug.write(CoreDebug::DEMCR, CoreDebug::TRCENA);
  cycles = 1000;
  EXPECT_EQ(*model.read(Dwt::CYCCNT), 400u);
}

// What is not modelled is refused, so the board reports it as a fault; the
// ITM's control registers ignore writes until its lock is opened.
TEST(DebugBlocks, RefuseWhatTheyDoNotModelAndKeepTheItmLock) {
  std::uint64_t cycles = 0;
  CoreDebug debug([] {});
  Dwt dwt(cycles, debug, true);
  EXPECT_FALSE(dwt.write(0x028, 0x5));                       // FUNCTION0: a data watchpoint
  EXPECT_TRUE(dwt.write(0x028, 0x0));                        // disabled
  EXPECT_FALSE(dwt.read(Dwt::PCSR));                         // no PC sampling
  EXPECT_FALSE(debug.write(CoreDebug::DHCSR, 0xA05F'0003));  // the core halting itself
  EXPECT_TRUE(debug.write(CoreDebug::DHCSR, 0x3));           // no key: ignored

  Tpiu tpiu;
  Itm itm(cycles, debug, tpiu);
  itm.write(Itm::TCR, 1);
  EXPECT_EQ(*itm.read(Itm::TCR), 0u);
  itm.write(Itm::LAR, Itm::kUnlockKey);
  EXPECT_EQ(*itm.read(Itm::LSR), 1u);
  itm.write(Itm::TCR, 1);
  EXPECT_EQ(*itm.read(Itm::TCR), 1u);
}

// Each packet leaves the pin ten bits a byte at HCLK / (ACPR + 1): a stimulus
// port reads FIFOREADY and TCR.BUSY clears only once the packets before have
// gone, and a packet written meanwhile goes out after them.
TEST(DebugBlocks, AStimulusPortIsReadyOnceThePacketsBeforeHaveLeftThePin) {
  struct Packets : board::SwoWire {
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> sent;
    void swo_packet(int, std::span<const std::uint8_t> bytes, std::uint64_t cycle) override {
      sent.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cycle);
    }
  } wire;
  std::uint64_t cycles = 0;
  CoreDebug debug([] {});
  debug.write(CoreDebug::DEMCR, CoreDebug::TRCENA);
  Tpiu tpiu;
  tpiu.connect(&wire);
  tpiu.write(Tpiu::ACPR, 3);  // four cycles a bit, forty a byte
  Itm itm(cycles, debug, tpiu);
  itm.write(Itm::LAR, Itm::kUnlockKey);
  itm.write(Itm::TCR, 1);
  itm.write(Itm::TER, 0x3);
  constexpr std::uint32_t BUSY = 1u << 23;

  itm.stimulus(0, 'A', 1);
  EXPECT_EQ(*itm.read(Itm::STIM0), 0u);
  EXPECT_EQ(*itm.read(Itm::TCR), 1u | BUSY);
  EXPECT_EQ(itm.read_stable_until(Itm::STIM0), 80u);
  itm.stimulus(1, 0x0102'0304, 4);  // without waiting: after the first
  cycles = 280;
  EXPECT_EQ(*itm.read(Itm::STIM0), 1u);
  EXPECT_EQ(*itm.read(Itm::TCR), 1u);
  EXPECT_EQ(itm.read_stable_until(Itm::STIM0), board::kNeverChanges);
  using Sent = std::pair<std::vector<std::uint8_t>, std::uint64_t>;
  EXPECT_EQ(wire.sent, (std::vector<Sent>{{{0x01, 'A'}, 80}, {{0x0B, 0x04, 0x03, 0x02, 0x01}, 280}}));
}

}  // namespace
}  // namespace vistrel::test
