/* Delay service. Two implementations, one chosen when an application is
 * built: delay.cpp busy-waits on the core's SysTick timer counting at HCLK/8;
 * delay_cycles.cpp on the DWT cycle counter, and never touches SysTick. Both
 * wait the same time for the same call: whole HCLK/8 ticks, a fraction of a
 * tick rounded up. A project that brings its own device support defines
 * VISTREL_NO_DEVICE_SUPPORT, and the header then needs nothing but stdint.h. */
#ifndef __DELAY_H
#define __DELAY_H

#ifdef VISTREL_NO_DEVICE_SUPPORT
#include <stdint.h>
#else
#include "stm32f10x.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Derives the tick factors from the core clock in MHz, exact for any whole
 * number of MHz, and starts the time base: SysTick's clock set to HCLK/8, or
 * the cycle counter enabled. Runs before the first delay. */
void Delay_Init(uint8_t SYSCLK);
/* Returns after nus microseconds (a fraction of a tick rounded up); at once
 * for 0. */
void Delay_us(uint32_t nus);
/* Returns after nms milliseconds; at once for 0. */
void Delay_ms(uint16_t nms);
/* Returns once done() returns non-zero, or after nus microseconds if it does
 * not by then: non-zero in the first case. done() is called between reads of
 * the counter, and once more at the end. */
int Delay_us_until(uint32_t nus, int (*done)(void));

#ifdef __cplusplus
}
#endif

#endif
