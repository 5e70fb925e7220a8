#include "delay.h"

/* SysTick ticks per microsecond and per millisecond, set by Delay_Init. */
static uint8_t fac_us = 0;
static uint16_t fac_ms = 0;

extern "C" void Delay_Init(uint8_t SYSCLK) {
  SysTick_CLKSourceConfig(SysTick_CLKSource_HCLK_Div8);
  fac_us = SYSCLK / 8;
  fac_ms = (uint16_t)(fac_us * 1000);
}

/* One countdown of `ticks` SysTick ticks, 1 <= ticks <= LOAD[23:0]. */
static void count_down(uint32_t ticks) {
  SysTick->LOAD = ticks;
  SysTick->VAL = 0;                        /* clears the counter and a COUNTFLAG left from before */
  SysTick->CTRL = SysTick_CTRL_ENABLE_Msk; /* whole word: TICKINT 0, CLKSOURCE 0 = HCLK/8 */
  uint32_t temp;
  do {
    temp = SysTick->CTRL; /* one read: it clears CTRL[16]: COUNTFLAG */
  } while ((temp & SysTick_CTRL_ENABLE_Msk) && !(temp & SysTick_CTRL_COUNTFLAG_Msk));
  SysTick->CTRL = 0;
  SysTick->VAL = 0;
}

/* Waits `ticks` ticks in countdowns that fit the 24-bit reload. A wait of 0
 * ticks returns at once: a reload of 0 would never set COUNTFLAG. */
static void wait_ticks(uint64_t ticks) {
  while (ticks > SysTick_LOAD_RELOAD_Msk) {
    count_down(SysTick_LOAD_RELOAD_Msk);
    ticks -= SysTick_LOAD_RELOAD_Msk;
  }
  if (ticks != 0) count_down((uint32_t)ticks);
}

extern "C" void Delay_us(uint32_t nus) { wait_ticks((uint64_t)nus * fac_us); }

extern "C" void Delay_ms(uint16_t nms) { wait_ticks((uint32_t)nms * fac_ms); }
