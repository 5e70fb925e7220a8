/* The delay service on the DWT cycle counter, for an application whose
 * SysTick belongs to something else (a tick of its own, a scheduler). The
 * counter is free-running: a delay reads it and waits for the difference,
 * which unsigned arithmetic keeps right across the counter's wrap. A delay
 * waits as long as the SysTick service's does: whole ticks of 8 cycles.
 *
 * Some chips sold as the part have no working cycle counter. Delay_Init
 * looks: when CYCCNT does not move, every delay counts loop iterations
 * instead, each at least kLoopCycles cycles, so a delay is never shorter than
 * asked but may be longer (flash wait states lengthen every iteration). */
#include "delay.h"

/* Registers of the core's debug blocks, as the Cortex-M3 places them. */
#define DEMCR (*reinterpret_cast<volatile uint32_t *>(0xE000EDFCu))      /* CoreDebug */
#define DWT_CTRL (*reinterpret_cast<volatile uint32_t *>(0xE0001000u))   /* DWT */
#define DWT_CYCCNT (*reinterpret_cast<volatile uint32_t *>(0xE0001004u)) /* DWT */
#define DEMCR_TRCENA ((uint32_t)1 << 24)                                 /* DEMCR[24]: TRCENA */
#define DWT_CTRL_CYCCNTENA ((uint32_t)1 << 0)                            /* DWT_CTRL[0]: CYCCNTENA */

/* The core clock in MHz, set by Delay_Init; whether CYCCNT counts. */
static uint8_t cycles_per_us = 0;
static bool counter_counts = false;

/* The longest wait of one look at the counter: below half its turn, so a
 * difference of two reads is never mistaken across the wrap. */
static const uint32_t kLongestWait = 0x7FFFFFFFu;
/* The fewest cycles one iteration of count_iterations takes: SUBS 1, NOP 1,
 * a taken BNE at least 2. */
static const uint32_t kLoopShift = 2;
static const uint32_t kLoopCycles = 1u << kLoopShift;

extern "C" void Delay_Init(uint8_t SYSCLK) {
  cycles_per_us = SYSCLK;
  DEMCR |= DEMCR_TRCENA;
  DWT_CTRL |= DWT_CTRL_CYCCNTENA;
  const uint32_t before = DWT_CYCCNT;
  counter_counts = DWT_CYCCNT != before; /* two reads are cycles apart on a counting core */
}

/* HCLK/8 ticks of nus microseconds, a fraction of a tick rounded up, as
 * cycles: 8 per tick. */
static uint64_t us_cycles(uint32_t nus) { return (((uint64_t)nus * cycles_per_us + 7) >> 3) << 3; }

/* Counts `n` iterations down, n >= 1, of a loop whose instructions are fixed. */
static void count_iterations(uint32_t n) {
  __asm__ volatile(
      "1: subs %0, #1\n"
      "   nop\n"
      "   bne 1b\n"
      : "+l"(n)
      :
      : "cc");
}

/* Waits until `cycles` have passed since `start`, a reading of the counter:
 * while CYCCNT - start < cycles. The loop's four instructions are fixed,
 * whatever the compiler, so that the emulated board can tell when it ends. */
static void wait_from(uint32_t start, uint32_t cycles) {
  uint32_t now;
  __asm__ volatile(
      "1: ldr %[now], [%[cyccnt]]\n"
      "   subs %[now], %[now], %[start]\n"
      "   cmp %[now], %[cycles]\n"
      "   bcc 1b\n"
      : [now] "=&l"(now)
      : [cyccnt] "l"(&DWT_CYCCNT), [start] "l"(start), [cycles] "l"(cycles)
      : "cc");
}

/* Without a counting CYCCNT: iterations of at least kLoopCycles each, in
 * slices of about a microsecond when done() is called between them. */
static bool count_down(uint64_t cycles, int (*done)(void)) {
  const uint32_t slice = done ? (cycles_per_us >> kLoopShift) + 1 : kLongestWait;
  for (uint64_t n = (cycles + kLoopCycles - 1) >> kLoopShift; n != 0;) {
    if (done && done()) return true;
    const uint32_t part = n > slice ? slice : (uint32_t)n;
    count_iterations(part);
    n -= part;
  }
  return false;
}

/* Waits `cycles`, or with `done` given until it returns non-zero: true if it
 * did. done() is called between reads of the counter. */
static bool wait_cycles(uint64_t cycles, int (*done)(void)) {
  if (!counter_counts) return count_down(cycles, done);
  for (uint32_t start = DWT_CYCCNT; cycles != 0;) {
    const uint32_t part = cycles > kLongestWait ? kLongestWait : (uint32_t)cycles;
    if (!done)
      wait_from(start, part);
    else
      while ((uint32_t)(DWT_CYCCNT - start) < part)
        if (done()) return true;
    start += part;
    cycles -= part;
  }
  return false;
}

extern "C" void Delay_us(uint32_t nus) { wait_cycles(us_cycles(nus), nullptr); }

extern "C" void Delay_ms(uint16_t nms) { wait_cycles((uint64_t)nms * cycles_per_us * 1000, nullptr); }

extern "C" int Delay_us_until(uint32_t nus, int (*done)(void)) {
  return wait_cycles(us_cycles(nus), done) || done() != 0;
}
