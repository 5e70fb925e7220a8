/*
 * SystemCoreClock and SystemCoreClockUpdate. A file of their own, so only an
 * image that names them links them: the variable's initialiser reads the
 * clock tree when the start-up runs the constructors, after SystemInit.
 */
#include "stm32f10x.h"

namespace {

/* CFGR[7:4]: HPRE 0xxx is /1, 1000 to 1111 divide by 2, 4, 8, 16, 64, 128,
 * 256, 512: the right shift of each. */
constexpr uint8_t kAhbShift[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};

uint32_t pll_clock(uint32_t cfgr) {
  /* CFGR[21:18]: PLLMUL 0000 is x2 up to 1110 x16; 1111 is x16 too */
  uint32_t multiplier = ((cfgr & RCC_CFGR_PLLMULL) >> RCC_CFGR_PLLMULL_Pos) + 2U;
  if (multiplier > 16U) multiplier = 16U;
  /* CFGR[16]: PLLSRC 0 is HSI / 2; 1 is HSE, halved when CFGR[17]: PLLXTPRE */
  uint32_t source = HSI_VALUE / 2U;
  if (cfgr & RCC_CFGR_PLLSRC) source = (cfgr & RCC_CFGR_PLLXTPRE) ? HSE_VALUE / 2U : HSE_VALUE;
  return source * multiplier;
}

uint32_t core_clock() {
  const uint32_t cfgr = RCC->CFGR;
  uint32_t sysclk = HSI_VALUE;
  if ((cfgr & RCC_CFGR_SWS) == RCC_CFGR_SWS_HSE) sysclk = HSE_VALUE;
  if ((cfgr & RCC_CFGR_SWS) == RCC_CFGR_SWS_PLL) sysclk = pll_clock(cfgr);
  return sysclk >> kAhbShift[(cfgr & RCC_CFGR_HPRE) >> 4];
}

}  // namespace

uint32_t SystemCoreClock = core_clock();

extern "C" void SystemCoreClockUpdate(void) { SystemCoreClock = core_clock(); }
