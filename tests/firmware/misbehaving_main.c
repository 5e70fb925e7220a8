/* Test images that misbehave the way firmware does on the desk: each is built
 * with one MISBEHAVE_* defined and does that after bringing the board up. The
 * emulated board must stop each with a clear report, never run away or call
 * it success; writes the chip ignores it reports when asked. */
#include "Vistrel.h"

#define UNMAPPED (*(volatile unsigned long *)0x60000000u)

#if defined(MISBEHAVE_RECURSE)
/* Each call keeps a frame of about 48 bytes on the stack: 64 of them need
 * three times the 1 KiB stack, and run over the static data below it. */
static unsigned recurse(unsigned depth) {
  volatile unsigned pad[8];
  pad[0] = depth;
  return depth < 64 ? recurse(depth + 1) + pad[0] : pad[0];
}
#endif

int main(void) {
  SystemInit();
  Delay_Init(72);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
#if defined(MISBEHAVE_POLL_UNMODELLED)
  /* waits on port E, which the 48-pin package lacks */
  while (!(GPIOE->IDR & 1u)) {
  }
#elif defined(MISBEHAVE_POLL_UNCLOCKED)
  /* waits for TXE of a USART whose clock was never switched on: it reads 0 */
  while (!(USART1->SR & USART_SR_TXE)) {
  }
#elif defined(MISBEHAVE_UNMAPPED)
  (void)UNMAPPED;
#elif defined(MISBEHAVE_UNDEFINED)
  __asm volatile("udf #0");
#elif defined(MISBEHAVE_SVC)
  __asm volatile("svc #0");
#elif defined(MISBEHAVE_RECURSE)
  (void)recurse(0);
#elif defined(MISBEHAVE_REFUSED_FRAMES)
  /* frames the module takes in and refuses */
  clear(1);
  display_bmp(0, 7);
#elif defined(MISBEHAVE_IGNORED_WRITES)
  /* the chip ignores both: the PLL's multiplier while it runs, a port whose
   * clock is off */
  RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_PLLMULL) | RCC_CFGR_PLLMULL6;
  GPIOA->ODR = 0xFFFF;
#elif defined(MISBEHAVE_WFI)
  clear(0);
  for (;;) {
    __WFI();
  }
#endif
  for (;;) {
  }
}
