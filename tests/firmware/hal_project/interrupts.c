/* The project's exception handlers: the tick, and the faults stopping in
 * place where a debugger finds them. */
#include "hal.h"

void NMI_Handler(void) {
  while (1) {
  }
}

void HardFault_Handler(void) {
  while (1) {
  }
}

void SysTick_Handler(void) { HAL_IncTick(); }
