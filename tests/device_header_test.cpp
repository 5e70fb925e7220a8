// The device header in a host build, against the images and the board: its
// interrupt numbers are the slots the start-up's vector table gives each
// handler, and its core constants are what the board's core reports.
#include <gtest/gtest.h>

#include <cstddef>

#include "support/test_rig.h"
// last: its register blocks are macros, and the board's classes share names
#include "stm32f10x.h"

namespace vistrel::test {
namespace {

struct HandlerSlot {
  const char* image;
  const char* handler;
  IRQn_Type irq;
};

// A handler of each kind that some test image defines, from the system
// exceptions through the interrupts of the medium-density line.
const HandlerSlot kHandlerSlots[] = {
    {"Exceptions_faults", "HardFault_Handler", HardFault_IRQn},
    {"Exceptions_faults", "MemManage_Handler", MemoryManagement_IRQn},
    {"Exceptions_faults", "BusFault_Handler", BusFault_IRQn},
    {"Exceptions_faults", "UsageFault_Handler", UsageFault_IRQn},
    {"Exceptions_svc", "SVC_Handler", SVCall_IRQn},
    {"Exceptions_switch", "PendSV_Handler", PendSV_IRQn},
    {"Portable", "SysTick_Handler", SysTick_IRQn},
    {"Exceptions_nested", "WWDG_IRQHandler", WWDG_IRQn},
    {"Exceptions_nested", "PVD_IRQHandler", PVD_IRQn},
    {"Exceptions_nested", "TAMPER_IRQHandler", TAMPER_IRQn},
    {"Exceptions_nested", "RTC_IRQHandler", RTC_IRQn},
    {"Pins_exti", "EXTI0_IRQHandler", EXTI0_IRQn},
    {"Portable", "EXTI1_IRQHandler", EXTI1_IRQn},
    {"Peripherals_dma", "DMA1_Channel4_IRQHandler", DMA1_Channel4_IRQn},
    {"Timers_pwm", "TIM1_CC_IRQHandler", TIM1_CC_IRQn},
    {"Portable", "TIM2_IRQHandler", TIM2_IRQn},
    {"Apps_timer_blink", "TIM3_IRQHandler", TIM3_IRQn},
    {"Timers_pwm", "TIM4_IRQHandler", TIM4_IRQn},
    {"Peripherals_usart_interrupts", "USART1_IRQHandler", USART1_IRQn},
};

TEST(DeviceHeader, InterruptNumbersAreTheVectorTablesSlots) {
  for (const HandlerSlot& slot : kHandlerSlots) {
    SCOPED_TRACE(slot.handler);
    const board::ElfImage image = board::ElfImage::load(test_image(slot.image));
    rig::Rig rig(image);
    const auto handler = image.symbol(slot.handler);
    ASSERT_TRUE(handler);
    const std::uint32_t entry = rig.board().read_word(board::Board::kFlashBase + 4u * (16 + slot.irq));
    EXPECT_EQ(entry, handler->address | 1u);
  }
  // the last of the 59 entries the start-up lays out
  EXPECT_EQ(16 + USBWakeUp_IRQn, 58);
}

TEST(DeviceHeader, CoreConstantsAreTheBoardsCore) {
  TestRig rig;
  board::Board& b = rig.board();
  const auto word = [&](std::uint32_t address) { return debug_word(b, address); };
  // CPUID[23:20]: variant, CPUID[3:0]: revision, as rNpM
  const std::uint32_t cpuid = word(SCB_BASE + offsetof(SCB_Type, CPUID));
  EXPECT_EQ((cpuid & SCB_CPUID_VARIANT_Msk) >> SCB_CPUID_VARIANT_Pos << 8 | (cpuid & SCB_CPUID_REVISION_Msk),
            __CM3_REV);
  // a priority byte keeps its top __NVIC_PRIO_BITS bits
  const std::uint32_t priorities = NVIC_BASE + offsetof(NVIC_Type, IP);
  b.debug_write(priorities, 0xFFu);
  EXPECT_EQ(word(priorities), 0xFFu & ~((1u << (8 - __NVIC_PRIO_BITS)) - 1u));
}

}  // namespace
}  // namespace vistrel::test
