/* SysTick clock source selection. */
#ifndef STM32F10X_SYSTICK_H
#define STM32F10X_SYSTICK_H

#include "stm32f10x.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CTRL[2]: CLKSOURCE. HCLK_Div8 is the mask that clears it. */
#define SysTick_CLKSource_HCLK_Div8 ((uint32_t)0xFFFFFFFB)
#define SysTick_CLKSource_HCLK ((uint32_t)0x00000004)

/* Selects HCLK or HCLK/8 as the SysTick clock; the other CTRL bits stay. */
void SysTick_CLKSourceConfig(uint32_t SysTick_CLKSource);

#ifdef __cplusplus
}
#endif

#endif
