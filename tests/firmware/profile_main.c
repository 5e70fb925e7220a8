/* Test image for the profiler: cycles in known places. main calls a chain
 * (outer, then middle) that ends in the same counted loop twice, from two
 * places and for two lengths; then a recursion of a known depth, each level
 * pushing 8 bytes; then it sleeps in WFI while SysTick interrupts a known
 * number of times, its handler counting them, and idles. */
#include <stdint.h>

#define PROFILE_DEPTH 20u
#define PROFILE_TICKS 5u

void outer(void);
void recurse(uint32_t depth);

volatile uint32_t ticks;

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".section .text.profile_calls,\"ax\",%progbits\n"

    /* r0 iterations of subs and bne */
    ".balign 8\n"
    ".global spin\n"
    ".type spin, %function\n"
    ".thumb_func\n"
    "spin:\n"
    "1: subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"
    ".size spin, . - spin\n"

    ".balign 8\n"
    ".global middle\n"
    ".type middle, %function\n"
    ".thumb_func\n"
    "middle:\n"
    "   push {r4, lr}\n"
    "   movs r0, #250\n"
    "   bl spin\n"
    "   pop {r4, pc}\n"
    ".size middle, . - middle\n"

    ".balign 8\n"
    ".global outer\n"
    ".type outer, %function\n"
    ".thumb_func\n"
    "outer:\n"
    "   push {r4, lr}\n"
    "   movs r0, #100\n"
    "   bl spin\n"
    "   bl middle\n"
    "   pop {r4, pc}\n"
    ".size outer, . - outer\n"

    /* r0 levels, 8 bytes each; each call returns to the pop that returns
     * from it, which the board does not take for an idle loop */
    ".balign 8\n"
    ".global recurse\n"
    ".type recurse, %function\n"
    ".thumb_func\n"
    "recurse:\n"
    "   push {r4, lr}\n"
    "   subs r0, #1\n"
    "   beq 1f\n"
    "   bl recurse\n"
    "1: pop {r4, pc}\n"
    ".size recurse, . - recurse\n"

    ".balign 8\n"
    ".global SysTick_Handler\n"
    ".type SysTick_Handler, %function\n"
    ".thumb_func\n"
    "SysTick_Handler:\n"
    "   ldr r0, =ticks\n"
    "   ldr r1, [r0]\n"
    "   adds r1, #1\n"
    "   str r1, [r0]\n"
    "   bx lr\n"
    ".size SysTick_Handler, . - SysTick_Handler\n"
    ".ltorg\n");

/* SysTick's registers: CTRL, LOAD, VAL */
#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)

int main(void) {
  outer();
  recurse(PROFILE_DEPTH);
  SYST_RVR = 7199u; /* 100 us at 72 MHz */
  SYST_CVR = 0;
  SYST_CSR = 7u; /* CTRL[2]: CLKSOURCE HCLK, CTRL[1]: TICKINT, CTRL[0]: ENABLE */
  while (ticks < PROFILE_TICKS) __asm__ volatile("wfi");
  SYST_CSR = 0;
  for (;;) {
  }
}
