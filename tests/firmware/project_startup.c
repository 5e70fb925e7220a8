/* A stand-in for the start-up of a project that is not ours: its own vector
 * table, reset entry and SystemInit, in the names such projects use. The
 * driver links into it with the port on the registers alone and the delays
 * on the cycle counter. */
#include <stdint.h>

extern uint32_t _estack, _sidata, _sdata, _edata, _sbss, _ebss;
int main(void);
void Reset_Handler(void);

/* The project's own clock set-up: it leaves the core on HSI at 8 MHz. */
void SystemInit(void) {}

void Reset_Handler(void) {
  SystemInit();
  const uint32_t *from = &_sidata;
  for (uint32_t *to = &_sdata; to < &_edata;) *to++ = *from++;
  for (uint32_t *to = &_sbss; to < &_ebss;) *to++ = 0;
  main();
  for (;;) {
  }
}

__attribute__((section(".isr_vector"), used)) void (*const g_pfnVectors[2])(void) = {(void (*)(void)) & _estack,
                                                                                     Reset_Handler};
