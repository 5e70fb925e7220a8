/* Test images of loops that wait for ever, each built with one LOOPS_*
 * defined, all with SysTick's 1 kHz interrupt on at priority 15 as a vendor's
 * library sets it up. HARDFAULT: a read of unmapped memory, and a HardFault
 * handler that is `while (1) {}`, which SysTick can never preempt;
 * HARDFAULT_WFI the same handler asleep in `while (1) __WFI();`.
 * PREEMPTIBLE: a PendSV handler that never returns, at priority 15, with
 * SysTick at priority 0 still counting its ticks. PRIMASK: a failed assertion
 * in thread mode, `cpsid i` and a branch to itself; BASEPRI the same loop
 * behind BASEPRI 0x80, which holds SysTick back. */
#include "stm32f10x.h"

#define UNMAPPED (*(volatile unsigned long *)0x60000000u)

volatile unsigned long ticks;

void SysTick_Handler(void) { ++ticks; }

#if defined(LOOPS_HARDFAULT)
void HardFault_Handler(void) {
  while (1) {
  }
}
#elif defined(LOOPS_HARDFAULT_WFI)
void HardFault_Handler(void) {
  while (1) {
    __WFI();
  }
}
#elif defined(LOOPS_PREEMPTIBLE)
void PendSV_Handler(void) {
  while (1) {
  }
}
#endif

int main(void) {
  SysTick_Config(72000u);
#if defined(LOOPS_HARDFAULT) || defined(LOOPS_HARDFAULT_WFI)
  (void)UNMAPPED;
#elif defined(LOOPS_PREEMPTIBLE)
  NVIC_SetPriority(SysTick_IRQn, 0);
  NVIC_SetPriority(PendSV_IRQn, 15);
  SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
#elif defined(LOOPS_PRIMASK)
  __disable_irq();
  while (1) {
  }
#elif defined(LOOPS_BASEPRI)
  __set_BASEPRI(0x80);
  while (1) {
  }
#endif
  for (;;) {
  }
}
