/*
 * Start-up of the STM32F103C8: the vector table at the start of flash, the
 * reset entry and the default exception handlers.
 */
#include <stdint.h>

#include "system_stm32f10x.h"

/* Symbols of the linker script. */
extern "C" {
extern uint32_t _estack; /* top of the stack */
extern uint32_t _sidata; /* load address of .data in flash */
extern uint32_t _sdata, _edata;
extern uint32_t _sbss, _ebss;
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

int main(void);
void Reset_Handler(void);
void Default_Handler(void);
}

/* Every handler but the reset entry is a weak alias of Default_Handler, so the
 * application overrides one by defining a function of the same name. */
#define DEFAULT_HANDLER(name) extern "C" void name(void) __attribute__((weak, alias("Default_Handler")))

DEFAULT_HANDLER(NMI_Handler);
DEFAULT_HANDLER(HardFault_Handler);
DEFAULT_HANDLER(MemManage_Handler);
DEFAULT_HANDLER(BusFault_Handler);
DEFAULT_HANDLER(UsageFault_Handler);
DEFAULT_HANDLER(SVC_Handler);
DEFAULT_HANDLER(DebugMon_Handler);
DEFAULT_HANDLER(PendSV_Handler);
DEFAULT_HANDLER(SysTick_Handler);
DEFAULT_HANDLER(WWDG_IRQHandler);
DEFAULT_HANDLER(PVD_IRQHandler);
DEFAULT_HANDLER(TAMPER_IRQHandler);
DEFAULT_HANDLER(RTC_IRQHandler);
DEFAULT_HANDLER(FLASH_IRQHandler);
DEFAULT_HANDLER(RCC_IRQHandler);
DEFAULT_HANDLER(EXTI0_IRQHandler);
DEFAULT_HANDLER(EXTI1_IRQHandler);
DEFAULT_HANDLER(EXTI2_IRQHandler);
DEFAULT_HANDLER(EXTI3_IRQHandler);
DEFAULT_HANDLER(EXTI4_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel1_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel2_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel3_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel4_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel5_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel6_IRQHandler);
DEFAULT_HANDLER(DMA1_Channel7_IRQHandler);
DEFAULT_HANDLER(ADC1_2_IRQHandler);
DEFAULT_HANDLER(USB_HP_CAN1_TX_IRQHandler);
DEFAULT_HANDLER(USB_LP_CAN1_RX0_IRQHandler);
DEFAULT_HANDLER(CAN1_RX1_IRQHandler);
DEFAULT_HANDLER(CAN1_SCE_IRQHandler);
DEFAULT_HANDLER(EXTI9_5_IRQHandler);
DEFAULT_HANDLER(TIM1_BRK_IRQHandler);
DEFAULT_HANDLER(TIM1_UP_IRQHandler);
DEFAULT_HANDLER(TIM1_TRG_COM_IRQHandler);
DEFAULT_HANDLER(TIM1_CC_IRQHandler);
DEFAULT_HANDLER(TIM2_IRQHandler);
DEFAULT_HANDLER(TIM3_IRQHandler);
DEFAULT_HANDLER(TIM4_IRQHandler);
DEFAULT_HANDLER(I2C1_EV_IRQHandler);
DEFAULT_HANDLER(I2C1_ER_IRQHandler);
DEFAULT_HANDLER(I2C2_EV_IRQHandler);
DEFAULT_HANDLER(I2C2_ER_IRQHandler);
DEFAULT_HANDLER(SPI1_IRQHandler);
DEFAULT_HANDLER(SPI2_IRQHandler);
DEFAULT_HANDLER(USART1_IRQHandler);
DEFAULT_HANDLER(USART2_IRQHandler);
DEFAULT_HANDLER(USART3_IRQHandler);
DEFAULT_HANDLER(EXTI15_10_IRQHandler);
DEFAULT_HANDLER(RTCAlarm_IRQHandler);
DEFAULT_HANDLER(USBWakeUp_IRQHandler);

using Handler = void (*)(void);

/* Cortex-M3 vector table: initial stack pointer, 15 system exception entries
 * (reserved ones 0), then the 43 interrupt entries of the medium-density line. */
struct VectorTable {
  const uint32_t *initial_sp;
  Handler system[15];
  Handler irq[43];
};

extern "C" __attribute__((section(".isr_vector"), used)) const VectorTable g_vectors = {
    &_estack,
    {
        Reset_Handler,
        NMI_Handler,
        HardFault_Handler,
        MemManage_Handler,
        BusFault_Handler,
        UsageFault_Handler,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        SVC_Handler,
        DebugMon_Handler,
        nullptr,
        PendSV_Handler,
        SysTick_Handler,
    },
    {
        WWDG_IRQHandler,
        PVD_IRQHandler,
        TAMPER_IRQHandler,
        RTC_IRQHandler,
        FLASH_IRQHandler,
        RCC_IRQHandler,
        EXTI0_IRQHandler,
        EXTI1_IRQHandler,
        EXTI2_IRQHandler,
        EXTI3_IRQHandler,
        EXTI4_IRQHandler,
        DMA1_Channel1_IRQHandler,
        DMA1_Channel2_IRQHandler,
        DMA1_Channel3_IRQHandler,
        DMA1_Channel4_IRQHandler,
        DMA1_Channel5_IRQHandler,
        DMA1_Channel6_IRQHandler,
        DMA1_Channel7_IRQHandler,
        ADC1_2_IRQHandler,
        USB_HP_CAN1_TX_IRQHandler,
        USB_LP_CAN1_RX0_IRQHandler,
        CAN1_RX1_IRQHandler,
        CAN1_SCE_IRQHandler,
        EXTI9_5_IRQHandler,
        TIM1_BRK_IRQHandler,
        TIM1_UP_IRQHandler,
        TIM1_TRG_COM_IRQHandler,
        TIM1_CC_IRQHandler,
        TIM2_IRQHandler,
        TIM3_IRQHandler,
        TIM4_IRQHandler,
        I2C1_EV_IRQHandler,
        I2C1_ER_IRQHandler,
        I2C2_EV_IRQHandler,
        I2C2_ER_IRQHandler,
        SPI1_IRQHandler,
        SPI2_IRQHandler,
        USART1_IRQHandler,
        USART2_IRQHandler,
        USART3_IRQHandler,
        EXTI15_10_IRQHandler,
        RTCAlarm_IRQHandler,
        USBWakeUp_IRQHandler,
    },
};

static_assert(sizeof(VectorTable) == 59 * 4, "vector table is 59 words");

/* Any exception that has no handler of its own ends here, for ever. */
extern "C" void Default_Handler(void) {
  for (;;) {
  }
}

/* Reset entry: clocks first, then the static data of the run-time, then main. */
extern "C" void Reset_Handler(void) {
  SystemInit();

  const uint32_t *src = &_sidata;
  for (uint32_t *dst = &_sdata; dst < &_edata;) *dst++ = *src++;
  for (uint32_t *dst = &_sbss; dst < &_ebss;) *dst++ = 0;
  for (Handler *ctor = __init_array_start; ctor < __init_array_end; ++ctor) (*ctor)();

  main();
  for (;;) {
  }
}
