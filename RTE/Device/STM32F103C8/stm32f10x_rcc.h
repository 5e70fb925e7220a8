/* RCC calls: peripheral clock gates. */
#ifndef STM32F10X_RCC_H
#define STM32F10X_RCC_H

#include "stm32f10x.h"

#ifdef __cplusplus
extern "C" {
#endif

/* APB2ENR bits */
#define RCC_APB2Periph_AFIO ((uint32_t)0x00000001)   /* APB2ENR[0]: AFIOEN */
#define RCC_APB2Periph_GPIOA ((uint32_t)0x00000004)  /* APB2ENR[2]: IOPAEN */
#define RCC_APB2Periph_GPIOB ((uint32_t)0x00000008)  /* APB2ENR[3]: IOPBEN */
#define RCC_APB2Periph_GPIOC ((uint32_t)0x00000010)  /* APB2ENR[4]: IOPCEN */
#define RCC_APB2Periph_GPIOD ((uint32_t)0x00000020)  /* APB2ENR[5]: IOPDEN */
#define RCC_APB2Periph_ADC1 ((uint32_t)0x00000200)   /* APB2ENR[9]: ADC1EN */
#define RCC_APB2Periph_TIM1 ((uint32_t)0x00000800)   /* APB2ENR[11]: TIM1EN */
#define RCC_APB2Periph_SPI1 ((uint32_t)0x00001000)   /* APB2ENR[12]: SPI1EN */
#define RCC_APB2Periph_USART1 ((uint32_t)0x00004000) /* APB2ENR[14]: USART1EN */

/* Switches the clock of the named APB2 peripherals on or off; the other
 * peripherals keep theirs. */
void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);

#ifdef __cplusplus
}
#endif

#endif
