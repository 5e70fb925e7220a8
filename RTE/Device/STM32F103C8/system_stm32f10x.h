/* System clock set-up of the STM32F103C8. */
#ifndef SYSTEM_STM32F10X_H
#define SYSTEM_STM32F10X_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The core clock (HCLK) in Hz: 72 MHz with the crystal, 8 MHz without. Set
 * once the start-up has run SystemInit; SystemCoreClockUpdate sets it again
 * from the clock tree after the application changes the clocks. */
extern uint32_t SystemCoreClock;

/* Brings the clock tree to 72 MHz from the crystal and points the vector table
 * at flash. Called from Reset_Handler and again by the application. */
void SystemInit(void);

/* Reads SystemCoreClock from RCC: the clock SWS shows, through the PLL's
 * source and multiplier, divided by the AHB prescaler. */
void SystemCoreClockUpdate(void);

#ifdef __cplusplus
}
#endif

#endif
