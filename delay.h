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

#ifdef __cplusplus
}
#endif

#endif
