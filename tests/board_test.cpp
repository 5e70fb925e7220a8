// The board's models and its loud handling of what it does not model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/system/systick.h"
#include "board/thumb_stores.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::SysTick;

TEST(SysTickModel, CountsDownFromTheReloadAndFlagsTheTurnToZero) {
  std::uint64_t cycles = 0;
  board::Exceptions exceptions;
  SysTick systick(cycles, exceptions);
  systick.write(SysTick::LOAD, 0xFF00'0004);  // only 24 bits exist
  EXPECT_EQ(systick.load(), 4u);
  systick.write(SysTick::VAL, 123);
  systick.write(SysTick::CTRL, SysTick::ENABLE);  // HCLK/8: a tick each 8 cycles

  cycles = 8;  // the first tick takes the reload
  EXPECT_EQ(systick.val(), 4u);
  cycles = 8 * 4;
  EXPECT_EQ(systick.val(), 1u);
  EXPECT_FALSE(systick.ctrl() & SysTick::COUNTFLAG);
  cycles = 8 * 5;
  EXPECT_EQ(systick.val(), 0u);
  EXPECT_EQ(*systick.read(SysTick::CTRL), SysTick::ENABLE | SysTick::COUNTFLAG);
  EXPECT_EQ(*systick.read(SysTick::CTRL), SysTick::ENABLE);  // the read cleared it

  cycles = 8 * 100;  // many turns later, flagged once more
  EXPECT_TRUE(*systick.read(SysTick::CTRL) & SysTick::COUNTFLAG);
  systick.write(SysTick::VAL, 7);  // any write clears the count and the flag
  EXPECT_EQ(systick.val(), 0u);
  EXPECT_FALSE(systick.ctrl() & SysTick::COUNTFLAG);

  systick.write(SysTick::CTRL, SysTick::ENABLE | SysTick::CLKSOURCE);  // HCLK: a tick each cycle
  cycles += 1;
  EXPECT_EQ(systick.val(), 4u);
  EXPECT_EQ(*systick.read(SysTick::CALIB), 9000u);  // 1 ms at HCLK/8 from 72 MHz
}

// With TICKINT each arrival at 0 pends the exception, one turn of LOAD + 1
// ticks after the last; without it nothing is pended.
TEST(SysTickModel, PendsItsExceptionAtEachTurnToZeroWithTickint) {
  std::uint64_t cycles = 0;
  board::Exceptions exceptions;
  SysTick systick(cycles, exceptions);
  systick.write(SysTick::LOAD, 99);
  systick.write(SysTick::CTRL, SysTick::ENABLE | SysTick::CLKSOURCE);
  EXPECT_EQ(systick.next_event(), board::kNeverChanges);
  systick.write(SysTick::CTRL, SysTick::ENABLE | SysTick::CLKSOURCE | SysTick::TICKINT);
  EXPECT_EQ(systick.next_event(), 100u);  // the reload on the first tick, then 99 down to 0
  cycles = 99;
  systick.raise_due(cycles);
  EXPECT_FALSE(exceptions.pending(board::exception::kSysTick));
  cycles = 100;
  systick.raise_due(cycles);
  EXPECT_TRUE(exceptions.pending(board::exception::kSysTick));
  EXPECT_EQ(systick.next_event(), 200u);
}

TEST(Board, FlashIsAlsoSeenAtAddressZero) {
  TestRig rig;
  EXPECT_EQ(rig.board().read_word(0), rig.board().read_word(board::Board::kFlashBase));
  EXPECT_EQ(rig.board().read_word(4), rig.board().read_word(board::Board::kFlashBase + 4));
}

TEST(Board, APortWithoutItsClockIgnoresWrites) {
  TestRig rig;
  constexpr std::uint32_t kGpioaOdr = 0x4001'080C, kApb2enr = 0x4002'1018;
  rig.board().debug_write(kGpioaOdr, 0xFFFF);
  EXPECT_EQ(rig.board().port('A').odr(), 0u);
  rig.board().debug_write(kApb2enr, 0x0C);  // IOPAEN and IOPBEN
  rig.board().debug_write(kGpioaOdr, 0xFFFF);
  EXPECT_EQ(rig.board().port('A').odr(), 0xFFFFu);
  EXPECT_TRUE(rig.board().faults().empty());
}

// Runs two Thumb instructions placed in RAM: an access through r1, then bx lr.
board::StopReason run_access(TestRig& rig, std::uint16_t access, std::uint32_t address) {
  const std::uint32_t code = board::Board::kRamBase + 0x4800;
  rig.board().write_bytes(code,
                          {static_cast<std::uint8_t>(access), static_cast<std::uint8_t>(access >> 8), 0x70, 0x47});
  return rig.board().call(code | 1, {0, address}, rig.board().now() + micros(100));
}

TEST(Board, AnUnmodelledRegisterIsAFirmwareFaultWithAddressAndPc) {
  struct Case {
    const char* name;
    std::uint16_t access;
    std::uint32_t address;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"read of RCC+0x28, the connectivity line's CFGR2", 0x6808, 0x4002'1028,
       "read of unmodelled register RCC+0x00000028"},
      {"write past GPIOB's LCKR", 0x6008, 0x4001'0C1C, "write of 0x00000000 to unmodelled register GPIOB+0x0000001C"},
      {"read of GPIOE, which the package lacks", 0x6808, 0x4001'1800,
       "read of a peripheral address that is not modelled"},
      // strb: a byte where no register lies is unmodelled too, whatever narrow writes the block takes
      {"byte write past USART1's GTPR", 0x7008, 0x4001'381C,
       "write of 0x00000000 to unmodelled register USART1+0x0000001C"},
      {"byte write past TIM2's DMAR", 0x7008, 0x4000'0050,
       "write of 0x00000000 to unmodelled register TIM2+0x00000050"},
      {"byte write to USART1's SR", 0x7008, 0x4001'3800,
       "1-byte write to USART1+0x00000000: the register takes word writes only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    EXPECT_EQ(run_access(rig, c.access, c.address), board::StopReason::Fault);
    ASSERT_EQ(rig.board().faults().size(), 1u);
    const board::FirmwareFault& fault = rig.board().faults()[0];
    EXPECT_EQ(fault.address, c.address);
    EXPECT_EQ(fault.pc, board::Board::kRamBase + 0x4800);
    EXPECT_EQ(fault.what, c.what);
  }
}

// The write is buffered: the bus fault it makes is imprecise, and the report
// names the write the board saw.
TEST(Board, AWriteToFlashIsABusFault) {
  TestRig rig;
  EXPECT_EQ(run_access(rig, 0x6008, board::Board::kFlashBase + 0x100), board::StopReason::Fault);
  ASSERT_FALSE(rig.board().faults().empty());
  const std::string& what = rig.board().faults()[0].what;
  EXPECT_NE(what.find("HardFault (HFSR FORCED, CFSR IMPRECISERR; the write to 0x08000100 at 0x20004800)"),
            std::string::npos)
      << what;
}

TEST(ElfImage, RejectsWhatIsNoArmImageNamingTheFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string text = (dir / "vistrel-not-an-image.elf").string();
  std::ofstream(text) << "hello";
  struct Case {
    std::string path;
    const char* why;
  };
  for (const Case& c : {Case{"/nonexistent/image.elf", "cannot open the file"}, Case{text, "not an ELF file"},
                        Case{"/bin/sh", "not a 32-bit little-endian ARM image"}}) {
    try {
      board::ElfImage::load(c.path);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const board::ImageError& error) {
      EXPECT_EQ(std::string(error.what()), c.path + ": " + c.why);
    }
  }
}

TEST(Command, AMissingImageIsAnErrorNamingIt) {
  const std::string run = std::string(VISTREL_SIM) + " run /nonexistent/image.elf 2>&1";
  FILE* pipe = popen(run.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(std::string(line), "vistrel-sim: /nonexistent/image.elf: cannot open the file\n");
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 2);
}

}  // namespace
}  // namespace vistrel::test

namespace vistrel::test {
namespace {

// RAM comes up holding a pattern, as an SRAM holds arbitrary contents; the
// start-up must clear the static data, every word of it, before the delay
// service reads it.
TEST(Board, StartUpClearsTheStaticDataThatRamBringsUpFull) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_TEST_ELF);
  const std::uint32_t fac_us = image.symbol("fac_us")->address, fac_ms = image.symbol("fac_ms")->address;
  const std::uint32_t bss = image.symbol("_sbss")->address, bss_end = image.symbol("_ebss")->address;
  ASSERT_GT(bss_end, bss);
  const std::uint32_t untouched = board::Board::kRamBase + board::Board::kRamSize - 4;
  struct Case {
    board::RamAtPowerOn ram;
    bool untouched_is_zero;
  };
  for (const Case& c : {Case{board::RamAtPowerOn::Pattern, false}, Case{board::RamAtPowerOn::Zero, true}}) {
    rig::RigOptions options;
    options.board.ram = c.ram;
    rig::Rig rig(image, options);
    // the first SysTick access is Delay_Init's: the factors as it finds them
    struct FirstSysTickAccess : board::BusObserver {
      board::Board* board;
      std::uint32_t fac_us, fac_ms, bss, bss_end;
      std::optional<std::pair<std::uint32_t, std::uint32_t>> factors;
      std::vector<std::uint32_t> bss_words;
      void bus_access(const board::BusAccess& a) override {
        if (factors || a.address < board::Board::kSysTickBase || a.address >= board::Board::kSysTickBase + 0x10) return;
        factors = {board->read_word(fac_us & ~3u) >> (fac_us & 3u) * 8 & 0xFF,
                   board->read_word(fac_ms & ~3u) >> (fac_ms & 3u) * 8 & 0xFFFF};
        for (std::uint32_t at = bss; at < bss_end; at += 4) bss_words.push_back(board->read_word(at));
      }
    } first;
    first.board = &rig.board();
    first.fac_us = fac_us;
    first.fac_ms = fac_ms;
    first.bss = bss;
    first.bss_end = bss_end;
    EXPECT_EQ(rig.board().read_word(untouched) == 0, c.untouched_is_zero);
    EXPECT_EQ(rig.board().read_word(fac_us & ~3u) == 0, c.untouched_is_zero);
    rig.board().set_bus_observer(&first);
    EXPECT_EQ(rig.run(board::millis(100), board::millis(100)), rig::RunEnd::Idle);
    rig.board().set_bus_observer(nullptr);
    ASSERT_TRUE(first.factors);
    EXPECT_EQ(first.factors->first, 0u);
    EXPECT_EQ(first.factors->second, 0u);
    EXPECT_EQ(first.bss_words, std::vector<std::uint32_t>((bss_end - bss) / 4, 0u));
    EXPECT_EQ(rig.board().read_word(untouched) == 0, c.untouched_is_zero);
  }
}

}  // namespace
}  // namespace vistrel::test

namespace vistrel::test {
namespace {

TEST(Board, ACoreLoopingInAnExceptionHandlerIsAFault) {
  TestRig rig;
  EXPECT_EQ(rig.board().call("Default_Handler", {}, rig.board().now() + board::millis(1)), board::StopReason::Fault);
  ASSERT_EQ(rig.board().faults().size(), 1u);
  EXPECT_EQ(rig.board().faults()[0].what, "the core loops in an exception handler");
  EXPECT_NE(rig.board().describe(rig.board().faults()[0]).find("in Default_Handler"), std::string::npos);
}

}  // namespace
}  // namespace vistrel::test

namespace vistrel::test {
namespace {

// A store taken for something else would let fast-forward skip a loop whose
// RAM changes; the reverse only costs a comparison.
TEST(ThumbStores, TellsTheEncodingsThatWriteMemory) {
  struct Case {
    std::uint16_t first;
    bool store;
  };
  const std::vector<Case> cases = {
      {0xB500, true},  {0xBD00, false},  // push {lr}, pop {pc}
      {0x6158, true},  {0x691A, false},  // str r0, [r3, #20]; ldr r2, [r3, #16]
      {0x7001, true},  {0x7801, false},  // strb, ldrb (immediate)
      {0x8001, true},  {0x8801, false},  // strh, ldrh (immediate)
      {0x9001, true},  {0x9801, false},  // str, ldr (SP-relative)
      {0x5042, true},  {0x5842, false},  // str, ldr (register)
      {0xC003, true},  {0xC803, false},  // stmia, ldmia
      {0xF8C3, true},  {0xF8D3, false},  // str.w, ldr.w
      {0xF803, true},  {0xF813, false},  // strb.w, ldrb.w
      {0xE92D, true},  {0xE8BD, false},  // stmdb sp!, ldmia.w sp!
      {0xE9C0, true},  {0xE9D0, false},  // strd, ldrd
      {0xE840, true},  {0xE850, false},  // strex, ldrex
      {0xF000, false}, {0xF04F, false},  // bl, mov.w
      {0x2201, false}, {0x4770, false},  // movs, bx lr
  };
  std::vector<std::uint8_t> flash;
  for (const Case& c : cases) {
    flash.push_back(static_cast<std::uint8_t>(c.first));
    flash.push_back(static_cast<std::uint8_t>(c.first >> 8));
  }
  const std::vector<std::uint8_t> stores = board::thumb_stores(flash);
  ASSERT_EQ(stores.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(stores[i] != 0, cases[i].store) << std::hex << cases[i].first;
}

}  // namespace
}  // namespace vistrel::test
