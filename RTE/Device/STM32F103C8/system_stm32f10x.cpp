/*
 * Clock set-up: HSE 8 MHz crystal -> PLL x9 -> SYSCLK 72 MHz,
 * HCLK = SYSCLK, PCLK2 = HCLK, PCLK1 = HCLK / 2.
 */
#include "stm32f10x.h"

#if !defined(SYSCLK_FREQ_72MHz)
#define SYSCLK_FREQ_72MHz 72000000
#endif
#if SYSCLK_FREQ_72MHz != 72000000 || HSE_VALUE != 8000000
#error "The clock set-up supports 72 MHz from an 8 MHz crystal only."
#endif

#if !defined(VECT_TAB_OFFSET)
#define VECT_TAB_OFFSET 0x0 /* vector table at the start of flash */
#endif

namespace {

/* Returns the clock tree to its reset state: HSI on and selected, every
 * prescaler /1, HSE, CSS and PLL off, clock interrupts off and acknowledged. */
void reset_clock_tree() {
  RCC->CR |= RCC_CR_HSION;
  /* SW, HPRE, PPRE1, PPRE2, ADCPRE and MCO to 0 */
  RCC->CFGR &= ~(RCC_CFGR_SW | RCC_CFGR_HPRE | RCC_CFGR_PPRE1 | RCC_CFGR_PPRE2 | RCC_CFGR_ADCPRE | RCC_CFGR_MCO);
  /* The chip keeps HSE and the PLL on while they drive the system clock, and
   * the switch to HSI takes some cycles of both clocks: wait until SWS shows
   * it, or the writes below are ignored when SystemInit runs a second time. */
  while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_HSI) {
  }
  RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
  /* HSEBYP can change only once HSE is off */
  RCC->CR &= ~RCC_CR_HSEBYP;
  RCC->CFGR &= ~(RCC_CFGR_PLLSRC | RCC_CFGR_PLLXTPRE | RCC_CFGR_PLLMULL | RCC_CFGR_USBPRE);
  /* CIR[12:8] ready interrupts disabled, CIR[23], CIR[20:16] flags cleared */
  RCC->CIR = RCC_CIR_LSIRDYC | RCC_CIR_LSERDYC | RCC_CIR_HSIRDYC | RCC_CIR_HSERDYC | RCC_CIR_PLLRDYC | RCC_CIR_CSSC;
}

/* Starts the crystal; true once CR[17]: HSERDY reads set, false after
 * HSE_STARTUP_TIMEOUT reads without it. */
bool start_hse() {
  RCC->CR |= RCC_CR_HSEON;
  for (uint32_t reads = 0; reads < HSE_STARTUP_TIMEOUT; ++reads) {
    if (RCC->CR & RCC_CR_HSERDY) return true;
  }
  return false;
}

void switch_to_pll_72mhz() {
  /* 72 MHz needs the prefetch buffer and two wait states */
  FLASH->ACR |= FLASH_ACR_PRFTBE;
  FLASH->ACR = (FLASH->ACR & ~FLASH_ACR_LATENCY) | FLASH_ACR_LATENCY_2;

  RCC->CFGR |= RCC_CFGR_HPRE_DIV1;  /* HCLK = SYSCLK */
  RCC->CFGR |= RCC_CFGR_PPRE2_DIV1; /* PCLK2 = HCLK */
  RCC->CFGR |= RCC_CFGR_PPRE1_DIV2; /* PCLK1 = HCLK / 2, at most 36 MHz */

  /* PLL input HSE undivided, x9 */
  RCC->CFGR &= ~(RCC_CFGR_PLLSRC | RCC_CFGR_PLLXTPRE | RCC_CFGR_PLLMULL);
  RCC->CFGR |= RCC_CFGR_PLLSRC_HSE | RCC_CFGR_PLLMULL9;

  RCC->CR |= RCC_CR_PLLON;
  while ((RCC->CR & RCC_CR_PLLRDY) == 0) {
  }

  RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_SW) | RCC_CFGR_SW_PLL;
  while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
  }
}

}  // namespace

extern "C" void SystemInit(void) {
  reset_clock_tree();
  /* Without the crystal the system stays on HSI at 8 MHz. */
  if (start_hse()) switch_to_pll_72mhz();
  SCB->VTOR = FLASH_BASE | VECT_TAB_OFFSET;
}
