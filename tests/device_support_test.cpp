// The device support as the images link it: the vector table, the stack the
// linker script sets aside, and the peripheral calls that change one field of
// a register and leave the rest alone.
#include <gtest/gtest.h>

#include "board/chip/rcc.h"
#include "board/system/systick.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::SysTick;

std::uint32_t symbol(const board::ElfImage& image, const char* name) {
  const auto found = image.symbol(name);
  EXPECT_TRUE(found) << name;
  return found ? found->address : 0;
}

// The initial stack pointer, the reset entry, the 14 other system exception
// entries with 0 in the reserved ones, and the 43 interrupts of the
// medium-density line: every handler the endless Default_Handler, in Thumb.
TEST(DeviceSupport, TheVectorTableHasTheCoresLayoutWithTheDefaultHandlers) {
  for (const char* path : {VISTREL_ELF, VISTREL_TEST_ELF}) {
    SCOPED_TRACE(path);
    TestRig rig(path);
    const board::ElfImage& image = rig.board().image();
    const auto entry = [&](std::uint32_t i) { return rig.board().read_word(board::Board::kFlashBase + 4 * i); };
    EXPECT_EQ(entry(0), symbol(image, "_estack"));
    EXPECT_EQ(entry(1), symbol(image, "Reset_Handler") | 1u);
    const std::uint32_t default_handler = symbol(image, "Default_Handler") | 1u;
    for (std::uint32_t i = 2; i < 59; ++i) {
      const bool reserved = (i >= 7 && i <= 10) || i == 13;
      EXPECT_EQ(entry(i), reserved ? 0u : default_handler) << "entry " << i;
    }
    EXPECT_NE(entry(59), default_handler);  // the table ends: code follows
  }
}

// 1 KiB of stack above the static data, 8-byte aligned, its top the initial
// stack pointer.
TEST(DeviceSupport, TheStackIsOneKibibyteAboveTheStaticDataAndSpStartsAtItsTop) {
  const board::ElfImage image = board::ElfImage::load(VISTREL_ELF);
  const std::uint32_t bottom = symbol(image, "_sstack"), top = symbol(image, "_estack");
  EXPECT_EQ(top - bottom, 1024u);
  EXPECT_GE(bottom, symbol(image, "_ebss"));
  EXPECT_EQ(top % 8, 0u);
  rig::Rig rig(image);
  EXPECT_EQ(rig.board().lowest_stack_pointer(), top);
}

// Runs Thumb code placed in RAM from the idle loop, always at one address:
// the core runs what was placed there last.
void run_in_ram(TestRig& rig, const std::vector<std::uint16_t>& code) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t halfword : code) {
    bytes.push_back(static_cast<std::uint8_t>(halfword));
    bytes.push_back(static_cast<std::uint8_t>(halfword >> 8));
  }
  const std::uint32_t at = board::Board::kRamBase + 0x4800;
  rig.board().write_bytes(at, bytes);
  EXPECT_EQ(rig.board().call(at | 1, {}, rig.board().now() + board::millis(1)), board::StopReason::Returned);
}

TEST(DeviceSupport, TheBoardKeepsTheLowestStackPointer) {
  TestRig rig;
  constexpr std::uint16_t kSub256 = 0xB0C0, kAdd256 = 0xB040, kSub384 = 0xB0E0, kAdd384 = 0xB060, kBxLr = 0x4770;
  run_in_ram(rig, {kSub256, kAdd256, kBxLr});
  const std::uint32_t after_256 = rig.board().lowest_stack_pointer();
  run_in_ram(rig, {kSub384, kAdd384, kBxLr});
  EXPECT_EQ(after_256 - rig.board().lowest_stack_pointer(), 128u);
}

TEST(DeviceSupport, PeripheralCallsLeaveTheOtherBitsOfTheirRegister) {
  constexpr std::uint32_t kSysTickCtrl = 0xE000'E010;
  constexpr std::uint32_t IOPA = 1u << 2, IOPB = 1u << 3, AFIO = 1u << 0;
  TestRig rig;
  board::Board& board = rig.board();
  const auto apb2enr = [&] { return *board.rcc().read(board::Rcc::APB2ENR); };
  ASSERT_EQ(apb2enr(), IOPB);
  rig.call("RCC_APB2PeriphClockCmd", {IOPA | AFIO, 1});
  EXPECT_EQ(apb2enr(), IOPA | IOPB | AFIO);
  rig.call("RCC_APB2PeriphClockCmd", {IOPB, 0});
  EXPECT_EQ(apb2enr(), IOPA | AFIO);

  board.debug_write(kSysTickCtrl, SysTick::ENABLE);
  rig.call("SysTick_CLKSourceConfig", {SysTick::CLKSOURCE});
  EXPECT_EQ(board.systick().ctrl() & ~SysTick::COUNTFLAG, SysTick::ENABLE | SysTick::CLKSOURCE);
  rig.call("SysTick_CLKSourceConfig", {~SysTick::CLKSOURCE});
  EXPECT_EQ(board.systick().ctrl() & ~SysTick::COUNTFLAG, SysTick::ENABLE);
}

}  // namespace
}  // namespace vistrel::test
