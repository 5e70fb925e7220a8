/* The project's system file: SystemInit puts the clock tree back to its
 * reset state (the core on HSI, the PLL and HSE off, RCC's interrupts off
 * and their flags cleared) and the vector table at the start of flash. */
#include "hal.h"

uint32_t SystemCoreClock = 8000000u;

void SystemInit(void) {
  SET_BIT(RCC->CR, 1u);     /* CR[0]: HSION */
  RCC->CFGR &= 0xF8FF0000u; /* SW, HPRE, PPRE1, PPRE2, ADCPRE, MCO */
  RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
  RCC->CR &= ~RCC_CR_HSEBYP;
  RCC->CFGR &= 0xFF80FFFFu; /* PLLSRC, PLLXTPRE, PLLMUL, USBPRE */
  RCC->CIR = 0x009F0000u;   /* CIR[23,20:16]: every flag cleared, no interrupt */
  SCB->VTOR = 0x08000000u;
}
