/* Delay service: busy-waits on the core's SysTick timer, counting at HCLK/8. */
#ifndef __DELAY_H
#define __DELAY_H

#include "stm32f10x.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Selects HCLK/8 as the SysTick clock and derives the tick factors from the
 * core clock in MHz, exact for any whole number of MHz. Runs before the
 * first delay. */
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
