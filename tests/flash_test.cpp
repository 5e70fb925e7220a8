// The flash's program/erase controller as EEPROM-emulation code and boot
// loaders use it: unlocked by its two keys, a page erased, halfwords
// programmed and read back, a programmed halfword refused, BSY for the
// datasheet's times, code programmed at run time and called, and the bus
// errors of a wrong key and of a word written while programming. Each image
// runs on the board in both modes, judged by what it read and what it left
// in flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/chip/flash_interface.h"
#include "support/command.h"
#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::FlashInterface;
using board::millis;

constexpr std::uint32_t kLastPage = 0xFC00;  // flash offset

PinOutcome run(const std::string& name, bool exact) { return run_pin_image(name, exact, {}, millis(200)); }

// Core cycles at 72 MHz for a time of the model's.
std::uint32_t cycles_of(board::Picoseconds time) { return static_cast<std::uint32_t>(time * 72 / 1'000'000); }

class FlashImages : public testing::TestWithParam<const char*> {};

TEST_P(FlashImages, ProgramTheSameInBothModes) {
  const PinOutcome fast = run(GetParam(), false);
  const PinOutcome exact = run(GetParam(), true);
  EXPECT_EQ(fast.fault, exact.fault);
  expect_same_pins(fast, exact);
  EXPECT_EQ(fast.flash, exact.flash);
}

INSTANTIATE_TEST_SUITE_P(Flash, FlashImages,
                         testing::Values("Flash_eeprom", "Flash_code", "Flash_ram", "Flash_wrong_key",
                                         "Flash_word_write"));

// What each image read, word by word.
TEST(FlashController, AnswersAsTheManualSays) {
  struct Case {
    const char* image;
    std::vector<std::uint32_t> results;  // the first words of `results`; the timed ones below
    const char* fault;                   // what the report of the fault holds; "": none
  };
  const std::vector<Case> cases = {
      // CR locked, then unlocked; after the erase SR.EOP; CR.LOCK again; the halfwords as programmed;
      // PGERR over 0x1234, which stays, and 0x0000 over 0xABCD; one EOP interrupt; OBR, WRPR and the
      // option bytes of an unprotected part
      {"Flash_eeprom",
       {0x80, 0, 0, FlashInterface::EOP, 0, 0x80, 0xABCD'1234, 0xFFFF'0000, FlashInterface::PGERR, 0x1234, 0x1234, 1,
        FlashInterface::kObr, 0xFFFF'FFFF, 0x00FF'5AA5},
       ""},
      // movs r0, #42 then, the page erased and programmed again, movs r0, #7
      {"Flash_code", {42, 7}, ""},
      // from RAM: the halfword reads as programmed at once, BSY set meanwhile; after the mass erase EOP,
      // and the vector table erased with the rest
      {"Flash_ram", {0, 0x1234, FlashInterface::BSY, 0, FlashInterface::EOP, 0xFFFF'FFFF}, ""},
      // a precise bus error at KEYR, escalated; CR stays locked
      {"Flash_wrong_key", {0x8200, 0x4002'2004, 0x80, 0}, "CFSR PRECISERR BFARVALID, BFAR 0x40022004"},
      // an imprecise bus error, as for any store flash does not take
      {"Flash_word_write", {0x400, 0, FlashInterface::PG, 0}, "CFSR IMPRECISERR; the write to 0x0800FC00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const PinOutcome outcome = run(c.image, false);
    std::vector<std::uint32_t> results = outcome.results;
    ASSERT_GE(results.size(), c.results.size());
    results.resize(c.results.size());
    if (std::string(c.image) == "Flash_eeprom") results[2] = results[4] = 0;  // timed: below
    if (std::string(c.image) == "Flash_ram") results[0] = results[3] = 0;
    EXPECT_EQ(results, c.results);
  }
}

// BSY stays set for the model's times: in flash the core stalls on its next
// fetch, in RAM it polls BSY. The cycles SysTick counted around each hold a
// few instructions more.
TEST(FlashController, StaysBusyForTheProgrammingAndEraseTimes) {
  constexpr std::uint32_t kInstructions = 40;
  const std::vector<std::uint32_t> in_flash = run("Flash_eeprom", false).results;
  const std::vector<std::uint32_t> in_ram = run("Flash_ram", false).results;
  for (const auto& [counted, time] :
       {std::pair{in_flash[2], FlashInterface::kPageEraseTime}, std::pair{in_flash[4], FlashInterface::kProgramTime},
        std::pair{in_ram[0], FlashInterface::kPageEraseTime}, std::pair{in_ram[3], FlashInterface::kMassEraseTime}}) {
    EXPECT_GE(counted, cycles_of(time));
    EXPECT_LE(counted, cycles_of(time) + kInstructions);
  }
}

// The controller on its own, at 8 MHz: what each write sequence leaves in
// CR and SR, on the interrupt line, and which writes fail or are ignored.
struct Controller {
  std::uint64_t cycles = 0;
  board::Clock clock{8'000'000};
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(2048, 0xFF);
  bool line = false;
  std::vector<std::uint32_t> bus_errors;  // offsets
  std::vector<std::string> refused, ignored;
  FlashInterface fpec{board::FlashWiring{
      cycles, clock, memory, [this](bool level) { line = level; }, [](std::uint32_t, std::uint32_t) {},
      [this](std::uint32_t offset) { bus_errors.push_back(offset); },
      [this](std::uint32_t, const std::string& why) { refused.push_back(why); },
      [this](std::uint32_t, std::uint32_t, const std::string& why) { ignored.push_back(why); }}};
};

TEST(FlashController, TakesItsKeysAndCommandsAsTheManualSays) {
  using F = FlashInterface;
  struct Write {
    std::uint32_t offset, value;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
    std::uint32_t cr, sr;
    bool line;
    std::size_t bus_errors, ignored, refused;
  };
  const std::uint32_t page = 0x0800'0400;
  const std::vector<Case> cases = {
      {"the keys in turn", {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}}, 0, 0, false, 0, 0, 0},
      {"KEY2 first: locked for good",
       {{F::KEYR, F::kKey2}, {F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::CR, F::PG}},
       F::LOCK,
       0,
       false,
       3,
       1,
       0},
      {"a key while unlocked", {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::KEYR, F::kKey1}}, 0, 0, false, 1, 0, 0},
      {"LOCK set again",
       {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::CR, F::LOCK}, {F::CR, F::PG}},
       F::LOCK,
       0,
       false,
       0,
       1,
       0},
      {"a page erase under way: STRT and BSY, AR refused",
       {{F::KEYR, F::kKey1},
        {F::KEYR, F::kKey2},
        {F::CR, F::PER},
        {F::AR, page},
        {F::CR, F::PER | F::STRT},
        {F::AR, 0}},
       F::PER | F::STRT,
       F::BSY,
       false,
       0,
       1,
       0},
      {"STRT alone starts nothing", {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::CR, F::STRT}}, 0, 0, false, 0, 1, 0},
      {"the option bytes' erase",
       {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::CR, F::OPTER | F::STRT}},
       F::OPTER,
       0,
       false,
       0,
       0,
       1},
      {"OPTKEYR", {{F::OPTKEYR, F::kKey1}}, F::LOCK, 0, false, 0, 0, 1},
      {"a mass erase under way",
       {{F::KEYR, F::kKey1}, {F::KEYR, F::kKey2}, {F::CR, F::MER}, {F::CR, F::MER | F::STRT}},
       F::MER | F::STRT,
       F::BSY,
       false,
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Controller controller;
    for (const Write& write : c.writes) EXPECT_TRUE(controller.fpec.write(write.offset, write.value));
    EXPECT_EQ(*controller.fpec.read(F::CR), c.cr);
    EXPECT_EQ(*controller.fpec.read(F::SR), c.sr);
    EXPECT_EQ(controller.line, c.line);
    EXPECT_EQ(controller.bus_errors.size(), c.bus_errors);
    EXPECT_EQ(controller.ignored.size(), c.ignored);
    EXPECT_EQ(controller.refused.size(), c.refused);
  }
}

// An operation's end sets EOP and clears BSY and STRT at its cycle; EOPIE
// and ERRIE request the interrupt while EOP or PGERR is set, and writing 1
// clears them.
TEST(FlashController, EndsOperationsAtTheirCycleAndInterrupts) {
  using F = FlashInterface;
  Controller c;
  c.fpec.write(F::KEYR, F::kKey1);
  c.fpec.write(F::KEYR, F::kKey2);
  c.fpec.write(F::CR, F::PG | F::EOPIE | F::ERRIE);
  ASSERT_TRUE(c.fpec.program(0x10, 2, 0xBEEF));
  const std::uint64_t end = c.clock.cycles_at(F::kProgramTime);
  EXPECT_EQ(c.fpec.next_event(), end);
  EXPECT_EQ(c.fpec.busy_until(), end);
  c.cycles = end - 1;
  EXPECT_EQ(*c.fpec.read(F::SR), F::BSY);
  EXPECT_FALSE(c.line);
  c.cycles = end;
  c.fpec.raise_due(end);
  EXPECT_TRUE(c.line);
  EXPECT_EQ(*c.fpec.read(F::SR), F::EOP);
  c.fpec.write(F::SR, F::EOP);
  EXPECT_FALSE(c.line);
  EXPECT_EQ(c.memory[0x10], 0xEF);
  EXPECT_EQ(c.memory[0x11], 0xBE);
  // over a programmed halfword: PGERR at once, the halfword kept
  ASSERT_TRUE(c.fpec.program(0x10, 2, 0x1234));
  EXPECT_EQ(*c.fpec.read(F::SR), F::PGERR);
  EXPECT_TRUE(c.line);
  EXPECT_EQ(c.memory[0x10], 0xEF);
  c.fpec.write(F::SR, F::PGERR);
  EXPECT_FALSE(c.line);
  // bytes and words fail
  EXPECT_FALSE(c.fpec.program(0x20, 1, 0));
  EXPECT_FALSE(c.fpec.program(0x20, 4, 0));
  c.fpec.write(F::CR, 0);
  EXPECT_FALSE(c.fpec.program(0x20, 2, 0));
}

// --flash-out holds the 64 KiB as the run left them: the image, and the last
// page as the firmware programmed it.
TEST(FlashController, FlashOutHoldsTheProgrammedFlash) {
  const std::filesystem::path directory = process_directory("flash_test");
  const std::string image = std::string(VISTREL_FIRMWARE_DIR) + "/Flash_eeprom.elf";
  const CommandResult result =
      run_sim("run " + image + " --no-module --run-for 100ms --flash-out flash.bin", directory);
  ASSERT_EQ(result.status, 0) << result.errors;
  std::ifstream file(directory / "flash.bin", std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> flash = run("Flash_eeprom", false).flash;
  ASSERT_EQ(written.size(), 64u * 1024);
  EXPECT_EQ(written, flash);
  const std::vector<std::uint8_t> page_start = {0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x5A, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + kLastPage, written.begin() + kLastPage + 9), page_start);
}

}  // namespace
}  // namespace vistrel::test
