#include "delay.h"

/* SysTick ticks at HCLK/8, set by Delay_Init: whole ticks per microsecond,
 * the eighths of a tick per microsecond that fac_us leaves out below a
 * multiple of 8 MHz, and ticks per millisecond. */
static uint8_t fac_us = 0;
static uint8_t fac_us_eighths = 0;
static uint16_t fac_ms = 0;

extern "C" void Delay_Init(uint8_t SYSCLK) {
  SysTick_CLKSourceConfig(SysTick_CLKSource_HCLK_Div8);
  fac_us = SYSCLK / 8;
  fac_us_eighths = SYSCLK % 8;
  fac_ms = (uint16_t)(SYSCLK * 125);
}

/* The ticks of nus microseconds, a fraction of a tick rounded up. */
static uint64_t us_ticks(uint32_t nus) { return (uint64_t)nus * fac_us + (((uint64_t)nus * fac_us_eighths + 7) >> 3); }

/* One countdown of `ticks` SysTick ticks, 1 <= ticks <= LOAD[23:0]. */
static void start_countdown(uint32_t ticks) {
  SysTick->LOAD = ticks;
  SysTick->VAL = 0;                        /* clears the counter and a COUNTFLAG left from before */
  SysTick->CTRL = SysTick_CTRL_ENABLE_Msk; /* whole word: TICKINT 0, CLKSOURCE 0 = HCLK/8 */
}

/* One read of CTRL: it clears CTRL[16]: COUNTFLAG. */
static bool countdown_over(void) {
  const uint32_t temp = SysTick->CTRL;
  return !(temp & SysTick_CTRL_ENABLE_Msk) || (temp & SysTick_CTRL_COUNTFLAG_Msk);
}

static void stop_countdown(void) {
  SysTick->CTRL = 0;
  SysTick->VAL = 0;
}

static void count_down(uint32_t ticks) {
  start_countdown(ticks);
  while (!countdown_over()) {
  }
  stop_countdown();
}

/* A countdown that ends early once done() returns non-zero; true if it did. */
static bool count_down_until(uint32_t ticks, int (*done)(void)) {
  start_countdown(ticks);
  bool met = false;
  while (!met && !countdown_over()) met = done() != 0;
  stop_countdown();
  return met;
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

extern "C" void Delay_us(uint32_t nus) { wait_ticks(us_ticks(nus)); }

extern "C" void Delay_ms(uint16_t nms) { wait_ticks((uint32_t)nms * fac_ms); }

extern "C" int Delay_us_until(uint32_t nus, int (*done)(void)) {
  for (uint64_t ticks = us_ticks(nus); ticks != 0;) {
    const uint32_t part = ticks > SysTick_LOAD_RELOAD_Msk ? SysTick_LOAD_RELOAD_Msk : (uint32_t)ticks;
    if (count_down_until(part, done)) return 1;
    ticks -= part;
  }
  return done() != 0;
}
