/* Test images of the bit-band aliases, each built with one BITBAND_*
 * defined. CASES idles after the start-up's SystemInit with loads and stores of each size
 * for the tests to call at any alias address; CLOCK brings the clock tree from
 * HSI to 72 MHz the way a vendor's library does, each oscillator and the PLL
 * switched through the alias of its enable bit and waited for through the
 * alias of its ready bit, waits 10 ms on a timer's flag through its alias, and
 * sleeps. */
#include "stm32f10x.h"

/* The alias word of bit `bit` of the peripheral register `reg`. */
#define PERIPH_BIT(reg, bit) \
  (*(volatile unsigned long *)(PERIPH_BB_BASE + ((unsigned long)&(reg)-PERIPH_BASE) * 32u + (bit)*4u))

__attribute__((noreturn)) static inline void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

#if defined(BITBAND_CASES)
/* A load of `size` bytes (1, 2 or 4) from `address`. */
unsigned long alias_load(unsigned long address, unsigned long size) {
  if (size == 1) return *(volatile unsigned char *)address;
  if (size == 2) return *(volatile unsigned short *)address;
  return *(volatile unsigned long *)address;
}

/* A store of `size` bytes (1, 2 or 4) of `value` at `address`. */
void alias_store(unsigned long address, unsigned long value, unsigned long size) {
  if (size == 1) {
    *(volatile unsigned char *)address = (unsigned char)value;
  } else if (size == 2) {
    *(volatile unsigned short *)address = (unsigned short)value;
  } else {
    *(volatile unsigned long *)address = value;
  }
}

int main(void) { sleep_for_ever(); }
#elif defined(BITBAND_CLOCK)
/* CR, CSR and CFGR at 72 MHz, TIM2_SR after its wait */
volatile unsigned long results[4];

int main(void) {
  /* back to HSI, which the start-up's SystemInit left for the PLL */
  RCC->CFGR &= ~RCC_CFGR_SW;
  while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_HSI) {
  }
  /* HSE on, as the library writes CR[16]: HSEON, and waited for */
  RCC->CR |= RCC_CR_HSEON;
  while (!(RCC->CR & RCC_CR_HSERDY)) {
  }
  /* CR[0]: HSION, CR[1]: HSIRDY */
  PERIPH_BIT(RCC->CR, 0) = 1;
  while (!PERIPH_BIT(RCC->CR, 1)) {
  }
  /* CSR[0]: LSION, CSR[1]: LSIRDY */
  PERIPH_BIT(RCC->CSR, 0) = 1;
  while (!PERIPH_BIT(RCC->CSR, 1)) {
  }
  /* the PLL off to be configured: CR[24]: PLLON, CR[25]: PLLRDY */
  PERIPH_BIT(RCC->CR, 24) = 0;
  while (PERIPH_BIT(RCC->CR, 25)) {
  }
  RCC->CFGR =
      (RCC->CFGR & ~(RCC_CFGR_PLLSRC | RCC_CFGR_PLLXTPRE | RCC_CFGR_PLLMULL)) | RCC_CFGR_PLLSRC_HSE | RCC_CFGR_PLLMULL9;
  PERIPH_BIT(RCC->CR, 24) = 1;
  while (!PERIPH_BIT(RCC->CR, 25)) {
  }
  FLASH->ACR = FLASH_ACR_PRFTBE | FLASH_ACR_LATENCY_2;
  RCC->CFGR = (RCC->CFGR & ~(RCC_CFGR_SW | RCC_CFGR_PPRE1)) | RCC_CFGR_PPRE1_DIV2 | RCC_CFGR_SW_PLL;
  while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
  }
  /* 10 ms on TIM2 at 10 kHz from PCLK1 x2, its SR[0]: UIF waited for and
   * cleared (rc_w0) through its alias */
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  TIM2->PSC = 7200u - 1u;
  TIM2->ARR = 100u - 1u;
  TIM2->EGR = TIM_EGR_UG;
  PERIPH_BIT(TIM2->SR, 0) = 0;
  TIM2->CR1 = TIM_CR1_CEN;
  while (!PERIPH_BIT(TIM2->SR, 0)) {
  }
  PERIPH_BIT(TIM2->SR, 0) = 0;
  TIM2->CR1 = 0;
  results[0] = RCC->CR;
  results[1] = RCC->CSR;
  results[2] = RCC->CFGR;
  results[3] = TIM2->SR;
  sleep_for_ever();
}
#endif
