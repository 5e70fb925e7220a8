/* The project's start-up, as a generated project has its own: the vector
 * table up to SysTick, the reset entry that copies the static data and
 * clears the rest, and a handler that stops in place for what the project
 * does not handle. */
#include <stdint.h>

extern uint32_t _estack, _sidata, _sdata, _edata, _sbss, _ebss;
int main(void);
void Reset_Handler(void);
void SysTick_Handler(void);

static void Unhandled(void) {
  for (;;) {
  }
}

void Reset_Handler(void) {
  const uint32_t *from = &_sidata;
  for (uint32_t *to = &_sdata; to < &_edata;) *to++ = *from++;
  for (uint32_t *to = &_sbss; to < &_ebss;) *to++ = 0;
  main();
  Unhandled();
}

/* The stack's top, reset, NMI, HardFault to UsageFault, four reserved,
 * SVCall, DebugMonitor, one reserved, PendSV, SysTick. */
__attribute__((section(".isr_vector"), used)) void (*const g_pfnVectors[16])(void) = {(void (*)(void)) & _estack,
                                                                                      Reset_Handler,
                                                                                      Unhandled,
                                                                                      Unhandled,
                                                                                      Unhandled,
                                                                                      Unhandled,
                                                                                      Unhandled,
                                                                                      0,
                                                                                      0,
                                                                                      0,
                                                                                      0,
                                                                                      Unhandled,
                                                                                      Unhandled,
                                                                                      0,
                                                                                      Unhandled,
                                                                                      SysTick_Handler};
