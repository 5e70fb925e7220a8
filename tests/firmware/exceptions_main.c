/* Test images that take exceptions the way real firmware does: each is built
 * with one EXCEPTIONS_* defined. They bring the board up, take their
 * exceptions, then report what happened on the link (the driver's delays use
 * SysTick, so the report comes once the interrupts are done with) and idle in
 * WFI with nothing left to wake them. What they record is also kept in RAM
 * for the tests to read. */
#include "Vistrel.h"

/* Outside every memory the chip has: reading it is a bus fault. */
#define UNMAPPED (*(volatile unsigned long *)0x60000000u)

static volatile unsigned long ticks;
static volatile unsigned char log_text[32];
static volatile unsigned log_length;

static inline void note(unsigned char c) {
  if (log_length < sizeof log_text - 1) log_text[log_length++] = c;
}

static inline void report(void) {
  SysTick->CTRL = 0;
  print_string_5x7(0, (const U8 *)log_text);
}

/* 1 ms ticks at 72 MHz, at the lowest priority: SysTick_Config sets it by a
 * byte write to SHPR3[31:24], as start-up libraries do */
static inline void start_ticks(void) { (void)SysTick_Config(72000u); }

static void bring_up(void) {
  SystemInit();
  SCB->CCR |= SCB_CCR_STKALIGN_Msk;
  Delay_Init(72);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
}

__attribute__((noreturn)) static void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

#if defined(EXCEPTIONS_TICK)
/* A tick counter and a delay that sleeps between ticks, as HAL firmware has
 * them; PA0 toggles every 10 ticks. */
void SysTick_Handler(void) { ticks++; }

/* the count through a call, as a HAL library reads it */
__attribute__((noinline)) unsigned long get_tick(void) { return ticks; }

static void delay_ticks(unsigned long n) {
  const unsigned long start = ticks;
  while (ticks - start < n) {
    __WFI();
  }
}

int main(void) {
  bring_up();
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_MODE0_1; /* PA0: push-pull output, 2 MHz */
  start_ticks();
  for (int i = 0; i < 6; ++i) {
    delay_ticks(10);
    GPIOA->BSRR = (i & 1) ? GPIO_BSRR_BR0 : GPIO_BSRR_BS0; /* PA0 high, then low */
  }
  /* a loop that only waits for the handler to count, with no WFI */
  const unsigned long start = get_tick();
  while (get_tick() - start < 5) {
  }
  GPIOA->BSRR = GPIO_BSRR_BS0;
  SysTick->CTRL = 0;
  print_U32_5x7(0, ticks);
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_NESTED)
/* Four interrupts pended by software: B preempts A; D (A's priority) and C
 * (lower) wait for A and are tail-chained; BASEPRI and PRIMASK hold one back
 * until they are cleared. Entries are logged in capitals, exits in lower case. */
enum { IRQ_A = WWDG_IRQn, IRQ_B = PVD_IRQn, IRQ_C = TAMPER_IRQn, IRQ_D = RTC_IRQn };

void WWDG_IRQHandler(void) {
  note('A');
  NVIC->ISPR[0] = 1u << IRQ_C | 1u << IRQ_D;
  NVIC->STIR = IRQ_B;
  __DSB();
  __ISB();
  note('a');
}

void PVD_IRQHandler(void) {
  note('B');
  /* VECTACTIVE is B's exception number, and IABR shows it active */
  if ((SCB->ICSR & SCB_ICSR_VECTACTIVE_Msk) != 16 + IRQ_B || !NVIC_GetActive(PVD_IRQn)) note('!');
  if (NVIC_GetActive(WWDG_IRQn)) note('+'); /* B preempted A */
  note('b');
}

void TAMPER_IRQHandler(void) {
  note('C');
  note('c');
}

void RTC_IRQHandler(void) {
  note('D');
  note('d');
}

int main(void) {
  bring_up();
  NVIC_SetPriority(WWDG_IRQn, 8);
  NVIC_SetPriority(PVD_IRQn, 4);
  NVIC_SetPriority(TAMPER_IRQn, 12);
  NVIC_SetPriority(RTC_IRQn, 8);
  NVIC->ISER[0] = 0xFu;
  NVIC->STIR = IRQ_A;
  __DSB();
  __ISB();
  note('m');
  __set_BASEPRI(8u << (8u - __NVIC_PRIO_BITS));
  NVIC->STIR = IRQ_D;
  __DSB();
  __ISB();
  note('p');
  __set_BASEPRI(0u);
  __ISB();
  __disable_irq();
  NVIC->STIR = IRQ_B;
  __DSB();
  __ISB();
  note('q');
  __enable_irq();
  __ISB();
  note('m');
  report();
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_SWITCH)
/* Two tasks on their own stacks, in thread mode on PSP, switched by PendSV
 * at each tick. Each tick logs the task it interrupted. */
#define STACK_WORDS 128
static unsigned long stacks[2][STACK_WORDS] __attribute__((aligned(8)));
unsigned long *task_sp[2];
int current = -1;
static volatile unsigned long counts[2];
static volatile int done;

void SysTick_Handler(void) {
  if (current >= 0) note((unsigned char)('0' + current));
  if (++ticks == 8) {
    SysTick->CTRL = 0;
    done = 1;
  }
  SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
}

/* Saves R4-R11 of the task that runs on its stack, and restores the other's. */
__attribute__((naked)) void PendSV_Handler(void) {
  __asm volatile(
      "ldr r2, =current\n"
      "ldr r1, [r2]\n"
      "cmp r1, #0\n"
      "blt 1f\n"
      "mrs r0, psp\n"
      "stmdb r0!, {r4-r11}\n"
      "ldr r3, =task_sp\n"
      "str r0, [r3, r1, lsl #2]\n"
      "1:\n"
      "adds r1, r1, #1\n"
      "and r1, r1, #1\n"
      "str r1, [r2]\n"
      "ldr r3, =task_sp\n"
      "ldr r0, [r3, r1, lsl #2]\n"
      "ldmia r0!, {r4-r11}\n"
      "msr psp, r0\n"
      "ldr lr, =0xFFFFFFFD\n"
      "bx lr\n");
}

static void task(int self) {
  for (;;) {
    counts[self]++;
    if (done) {
      note(__get_CONTROL() & 2u ? 'p' : 'm'); /* CONTROL[1]: SPSEL */
      report();
      sleep_for_ever();
    }
  }
}

static void task0(void) { task(0); }
static void task1(void) { task(1); }

/* A stack that PendSV can switch to: R4-R11, then the frame an exception
 * return unstacks into the task's first instruction. */
static unsigned long *prepare(unsigned long *stack, void (*entry)(void)) {
  unsigned long *sp = stack + STACK_WORDS - 16;
  for (int i = 0; i < 16; ++i) sp[i] = 0;
  sp[8 + 6] = (unsigned long)entry; /* PC */
  sp[8 + 7] = 1u << 24;             /* xPSR: T */
  return sp;
}

int main(void) {
  bring_up();
  task_sp[0] = prepare(stacks[0], task0);
  task_sp[1] = prepare(stacks[1], task1);
  NVIC_SetPriority(PendSV_IRQn, 15); /* as low as the tick: it runs once the tick's handler has returned */
  start_ticks();
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_SVC)
/* SVC with its number read from the instruction and its argument and result
 * in the stacked R0. */
void svc_dispatch(unsigned long *frame) {
  const unsigned char number = ((const unsigned char *)frame[6])[-2];
  frame[0] = number == 1 ? frame[0] + 1 : frame[0] * 2;
}

__attribute__((naked)) void SVC_Handler(void) {
  __asm volatile(
      "tst lr, #4\n"
      "ite eq\n"
      "mrseq r0, msp\n"
      "mrsne r0, psp\n"
      "b svc_dispatch\n");
}

static unsigned long svc_increment(unsigned long value) {
  register unsigned long r0 __asm("r0") = value;
  __asm volatile("svc #1" : "+r"(r0)::"memory");
  return r0;
}

static unsigned long svc_double(unsigned long value) {
  register unsigned long r0 __asm("r0") = value;
  __asm volatile("svc #2" : "+r"(r0)::"memory");
  return r0;
}

int main(void) {
  bring_up();
  print_U32_5x7(0, svc_double(svc_increment(20)));
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_FAULTS)
/* Each fault in turn: its handler records the exception, CFSR, HFSR and
 * BFAR, clears the status, and returns past the faulting instruction. */
struct FaultRecord {
  unsigned long exception, cfsr, hfsr, bfar;
};
volatile struct FaultRecord faults[7];
static volatile unsigned fault_count;

void fault_seen(unsigned long *frame) {
  volatile struct FaultRecord *r = &faults[fault_count++ % 7u];
  r->exception = __get_IPSR();
  r->cfsr = SCB->CFSR;
  r->hfsr = SCB->HFSR;
  r->bfar = SCB->BFAR;
  SCB->CFSR = r->cfsr; /* rc_w1 */
  SCB->HFSR = r->hfsr;
  const unsigned short first = *(const unsigned short *)frame[6];
  frame[6] += (first >> 11) >= 0x1D ? 4 : 2; /* past a 32- or 16-bit instruction */
}

#define FAULT_HANDLER(name)                \
  __attribute__((naked)) void name(void) { \
    __asm volatile(                        \
        "tst lr, #4\n"                     \
        "ite eq\n"                         \
        "mrseq r0, msp\n"                  \
        "mrsne r0, psp\n"                  \
        "push {r4, lr}\n"                  \
        "bl fault_seen\n"                  \
        "pop {r4, pc}\n");                 \
  }
FAULT_HANDLER(HardFault_Handler)
FAULT_HANDLER(UsageFault_Handler)
FAULT_HANDLER(BusFault_Handler)
FAULT_HANDLER(MemManage_Handler)

void SVC_Handler(void) { __set_CONTROL(0u); }

static volatile unsigned long zero;
static volatile unsigned char bytes[8] __attribute__((aligned(4)));

int main(void) {
  bring_up();
  __asm volatile("udf #1"); /* HardFault, forced: UsageFault is disabled */
  SCB->SHCSR |= SCB_SHCSR_USGFAULTENA_Msk | SCB_SHCSR_BUSFAULTENA_Msk | SCB_SHCSR_MEMFAULTENA_Msk;
  __asm volatile("udf #2");
  (void)UNMAPPED;
  SCB->CCR |= SCB_CCR_DIV_0_TRP_Msk;
  volatile unsigned long quotient = 7u / zero;
  (void)quotient;
  SCB->CCR |= SCB_CCR_UNALIGN_TRP_Msk;
  (void)*(volatile unsigned long *)(bytes + 1);
  SCB->CCR &= ~SCB_CCR_UNALIGN_TRP_Msk;
  __BKPT(0);
  /* unprivileged, the system control space answers with a bus error; SVC
   * gives the privilege back */
  __set_CONTROL(1u); /* CONTROL[0]: nPRIV */
  (void)SCB->CFSR;
  __asm volatile("svc #0");
  note((unsigned char)('0' + fault_count));
  report();
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_LOCKUP)
/* A HardFault handler that faults itself. */
void HardFault_Handler(void) { __asm volatile("udf #3"); }

int main(void) {
  bring_up();
  __asm volatile("udf #4");
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_SLEEP)
/* WFI with PRIMASK set wakes without taking the interrupt; SLEEPONEXIT
 * sleeps again after each handler until one clears it; WFE returns at once
 * after SEV, and sleeps until an exception otherwise. */
void SysTick_Handler(void) {
  if (++ticks == 6) SCB->SCR &= ~SCB_SCR_SLEEPONEXIT_Msk;
}

int main(void) {
  bring_up();
  __disable_irq();
  start_ticks();
  __WFI();
  note(ticks == 0 ? 'w' : '!');
  __enable_irq();
  __ISB();
  note((unsigned char)('0' + ticks));
  SCB->SCR |= SCB_SCR_SLEEPONEXIT_Msk;
  __WFI();
  note((unsigned char)('0' + ticks));
  __SEV();
  __WFE();
  note((unsigned char)('0' + ticks));
  __WFE();
  note((unsigned char)('0' + ticks));
  report();
  sleep_for_ever();
}

#elif defined(EXCEPTIONS_RESET)
/* AIRCR.SYSRESETREQ resets the chip; RAM keeps a count of the starts at its
 * top, above the stack, where nothing else goes. */
#define STARTS (*(volatile unsigned long *)0x20004FF8u)
#define MAGIC (*(volatile unsigned long *)0x20004FFCu)

int main(void) {
  bring_up();
  if (MAGIC != 0x5AFE5AFEu) {
    MAGIC = 0x5AFE5AFEu;
    STARTS = 0;
  }
  brightness(0, (U8)++STARTS);
  if (STARTS < 3) NVIC_SystemReset();
  sleep_for_ever();
}
#elif defined(EXCEPTIONS_RAM)
/* Vectors and code in RAM, as firmware that relocates its vector table or
 * runs routines from RAM has them: the table is copied to RAM and VTOR
 * pointed at it, with SysTick's entry naming a handler that runs from RAM;
 * a routine in RAM sleeps in WFI between ticks and toggles PA0 every fifth. */
#define RAM_CODE __attribute__((section(".data.ram_code"), noinline, long_call))
enum { VECTORS = 16 + 68 };

/* VTOR's TBLOFF takes the table at a multiple of its size rounded up to a power of two */
static volatile unsigned long ram_vectors[VECTORS] __attribute__((aligned(512)));

RAM_CODE void ram_tick(void) { ticks++; }

/* the flash table's entry: never taken once VTOR has moved */
void SysTick_Handler(void) { ticks += 1000; }

RAM_CODE static void toggle_every(unsigned long n, int times) {
  for (int i = 0; i < times; ++i) {
    const unsigned long start = ticks;
    while (ticks - start < n) {
      __WFI();
    }
    GPIOA->BSRR = (i & 1) ? GPIO_BSRR_BR0 : GPIO_BSRR_BS0; /* PA0 high, then low */
  }
}

int main(void) {
  bring_up();
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_MODE0_1; /* PA0: push-pull output, 2 MHz */
  const volatile unsigned long *flash_vectors = (const volatile unsigned long *)0x08000000u;
  for (int i = 0; i < VECTORS; ++i) ram_vectors[i] = flash_vectors[i];
  ram_vectors[15] = (unsigned long)ram_tick;
  SCB->VTOR = (unsigned long)ram_vectors;
  start_ticks();
  toggle_every(5, 6);
  SysTick->CTRL = 0;
  print_U32_5x7(0, ticks);
  sleep_for_ever();
}
#elif defined(EXCEPTIONS_CASES)
/* Cases the test calls one at a time, each with its arguments, from the idle
 * loop: whether a pending interrupt preempts a running one under a PRIGROUP,
 * a level request pended again after its handler, the cycles of a tail
 * chain, the frame stacked at a stack pointer 4 bytes off an 8-byte boundary,
 * the system handlers' priority bytes, SysTick's exception while thread mode
 * polls COUNTFLAG, an exception return through a bad EXC_RETURN. Each
 * returns what it saw, or keeps it in `seen`. */
/* SHPR1-3 as words */
#define SHPR_WORD(n) (((volatile uint32_t *)SCB->SHP)[n])

enum { IRQ_RUNNING = TAMPER_IRQn, IRQ_PENDED = RTC_IRQn, IRQ_CHAINED = RCC_IRQn, IRQ_STACKED = EXTI0_IRQn };

volatile unsigned long seen[20];
static volatile unsigned long pended_ran, level_entries, level_limit;

/* ---- Preemption under PRIGROUP: TAMPER runs, RTC is pended inside it */
void TAMPER_IRQHandler(void) {
  NVIC->STIR = IRQ_PENDED;
  __asm volatile("dsb\n isb");
  seen[0] = pended_ran; /* RTC ran inside: it preempted */
}

void RTC_IRQHandler(void) { pended_ran = 1; }

unsigned long preempts(unsigned long prigroup, unsigned long running, unsigned long pending) {
  SCB->AIRCR = 0x05FAUL << SCB_AIRCR_VECTKEY_Pos | prigroup << SCB_AIRCR_PRIGROUP_Pos;
  NVIC->IP[IRQ_RUNNING] = (unsigned char)running;
  NVIC->IP[IRQ_PENDED] = (unsigned char)pending;
  NVIC->ISER[0] = 1u << IRQ_RUNNING | 1u << IRQ_PENDED;
  pended_ran = 0;
  NVIC->STIR = IRQ_RUNNING;
  __asm volatile("dsb\n isb");
  SCB->AIRCR = 0x05FAUL << SCB_AIRCR_VECTKEY_Pos;
  return seen[0];
}

/* ---- A level request: USART1's TXE with TXEIE, which the handler leaves
 * set until its `level_limit`-th entry */
void USART1_IRQHandler(void) {
  if (++level_entries >= level_limit) USART1->CR1 = 0;
}

unsigned long level_requests(unsigned long limit) {
  RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
  NVIC_EnableIRQ(USART1_IRQn);
  level_entries = 0;
  level_limit = limit;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TXEIE; /* TXE is set */
  __asm volatile("dsb\n isb");
  NVIC_DisableIRQ(USART1_IRQn);
  RCC->APB2ENR &= ~RCC_APB2ENR_USART1EN;
  return level_entries;
}

/* ---- A tail chain: FLASH pends RCC at its own priority and reads CYCCNT as
 * its last act; RCC reads it as its first. seen[1] and seen[2]. */
__attribute__((naked)) void FLASH_IRQHandler(void) {
  __asm volatile(
      "ldr r0, =0xE000EF00\n" /* STIR */
      "movs r1, #5\n"         /* IRQ_CHAINED */
      "str r1, [r0]\n"
      "dsb\n"
      "isb\n"
      "ldr r2, =seen\n"
      "ldr r0, =0xE0001004\n" /* DWT_CYCCNT */
      "ldr r1, [r0]\n"
      "str r1, [r2, #4]\n"
      "bx lr\n"
      ".ltorg\n");
}

__attribute__((naked)) void RCC_IRQHandler(void) {
  __asm volatile(
      "ldr r0, =0xE0001004\n"
      "ldr r1, [r0]\n"
      "ldr r2, =seen\n"
      "str r1, [r2, #8]\n"
      "bx lr\n"
      ".ltorg\n");
}

unsigned long tail_chain(void) {
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  NVIC->IP[FLASH_IRQn] = 0x80;
  NVIC->IP[IRQ_CHAINED] = 0x80;
  NVIC->ISER[0] = 1u << FLASH_IRQn | 1u << IRQ_CHAINED;
  NVIC->STIR = FLASH_IRQn;
  __asm volatile("dsb\n isb");
  return seen[2] - seen[1];
}

/* ---- The frame at a stack pointer 8-byte aligned or 4 bytes off it, with
 * CCR.STKALIGN as asked: the handler keeps where the frame lies and its
 * xPSR; seen[3] SP before, seen[4] the frame, seen[5] the stacked xPSR,
 * seen[6] SP after the return. */
__attribute__((naked)) void EXTI0_IRQHandler(void) {
  __asm volatile(
      "mrs r0, msp\n"
      "ldr r2, =seen\n"
      "str r0, [r2, #16]\n"
      "ldr r1, [r0, #28]\n"
      "str r1, [r2, #20]\n"
      "bx lr\n"
      ".ltorg\n");
}

__attribute__((naked)) static void stack_at(__attribute__((unused)) unsigned long offset) {
  __asm volatile(
      "push {r4, lr}\n"
      "mov r4, sp\n"
      "mov r1, sp\n"
      "bic r1, r1, #7\n"
      "sub r1, r1, #16\n"
      "sub r1, r1, r0\n"
      "mov sp, r1\n"
      "ldr r2, =seen\n"
      "str r1, [r2, #12]\n"
      "ldr r0, =0xE000EF00\n" /* STIR */
      "movs r1, #6\n"         /* IRQ_STACKED */
      "str r1, [r0]\n"
      "dsb\n"
      "isb\n"
      "mov r1, sp\n"
      "str r1, [r2, #24]\n"
      "mov sp, r4\n"
      "pop {r4, pc}\n"
      ".ltorg\n");
}

void stacking(unsigned long stkalign, unsigned long offset) {
  SCB->CCR = stkalign ? SCB->CCR | SCB_CCR_STKALIGN_Msk : SCB->CCR & ~SCB_CCR_STKALIGN_Msk;
  NVIC_EnableIRQ(EXTI0_IRQn);
  stack_at(offset);
  NVIC_DisableIRQ(EXTI0_IRQn);
}

/* ---- SHPR1-3: bytes 0-11 written one at a time, the words read back into
 * seen[7..9]; then words written, the bytes read back into seen[10..12],
 * four to a word. Then SysTick (SHPR3[31:24]) above and PendSV
 * (SHPR3[23:16]) below a running interrupt: seen[13] says which ran inside
 * it. */
/* VAL as the handler's first read: LOAD - VAL + 1 cycles since the count
 * reached 0, on HCLK; the first eight entries are kept in tick_vals. */
static volatile unsigned long tick_entries;
volatile unsigned long tick_vals[8];

void SysTick_Handler(void) {
  const unsigned long val = SysTick->VAL;
  pended_ran |= 1u;
  if (tick_entries < 8) tick_vals[tick_entries] = val;
  tick_entries++;
}
void PendSV_Handler(void) { pended_ran |= 2u; }

void PVD_IRQHandler(void) {
  SCB->ICSR = SCB_ICSR_PENDSTSET_Msk | SCB_ICSR_PENDSVSET_Msk;
  __asm volatile("dsb\n isb");
  seen[13] = pended_ran;
}

void priority_bytes(void) {
  for (unsigned n = 0; n < 12; ++n) SCB->SHP[n] = (unsigned char)(0x10u * (n + 1));
  for (unsigned n = 0; n < 3; ++n) seen[7 + n] = SHPR_WORD(n);
  SHPR_WORD(0) = 0x00C0B0A0u;
  SHPR_WORD(1) = 0x90000000u;
  SHPR_WORD(2) = 0x70600050u;
  for (unsigned n = 0; n < 3; ++n) {
    unsigned long bytes = 0;
    for (unsigned b = 0; b < 4; ++b) bytes |= (unsigned long)SCB->SHP[4 * n + b] << (8 * b);
    seen[10 + n] = bytes;
  }
  SCB->SHP[10] = 0xC0; /* PendSV */
  SCB->SHP[11] = 0x40; /* SysTick */
  NVIC->IP[PVD_IRQn] = 0x80;
  NVIC_EnableIRQ(PVD_IRQn);
  pended_ran = 0;
  NVIC->STIR = PVD_IRQn;
  __asm volatile("dsb\n isb");
}

/* ---- SysTick's exception while thread mode polls CTRL[16]: COUNTFLAG with
 * CTRL[1]: TICKINT set, on HCLK: each wrap's handler runs, and the thread
 * sees each wrap's COUNTFLAG. Returns the handler's entries. */
unsigned long countflag_wraps(unsigned long wraps, unsigned long reload) {
  tick_entries = 0;
  SysTick->LOAD = reload;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  for (unsigned long counted = 0; counted < wraps;)
    if (SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk) counted++;
  SysTick->CTRL = 0;
  return tick_entries;
}

/* ---- SVCall's handler returns through `exc_return_value`; UsageFault's
 * keeps IPSR, SHCSR, CFSR and the LR it was given in seen[14..17], clears
 * CFSR and returns to thread mode through 0xFFFFFFF9, where the SVC was. */
static volatile unsigned long exc_return_value;

__attribute__((naked)) void SVC_Handler(void) {
  __asm volatile(
      "ldr r0, =exc_return_value\n"
      "ldr r0, [r0]\n"
      "bx r0\n"
      ".ltorg\n");
}

__attribute__((naked)) void UsageFault_Handler(void) {
  __asm volatile(
      "ldr r2, =seen\n"
      "mrs r0, ipsr\n"
      "str r0, [r2, #56]\n"
      "ldr r1, =0xE000ED24\n" /* SHCSR */
      "ldr r0, [r1]\n"
      "str r0, [r2, #60]\n"
      "ldr r1, =0xE000ED28\n" /* CFSR, rc_w1 */
      "ldr r0, [r1]\n"
      "str r0, [r1]\n"
      "str r0, [r2, #64]\n"
      "str lr, [r2, #68]\n"
      "ldr lr, =0xFFFFFFF9\n"
      "bx lr\n"
      ".ltorg\n");
}

void bad_return(unsigned long value) {
  for (unsigned n = 14; n < 18; ++n) seen[n] = 0;
  exc_return_value = value;
  SCB->SHCSR |= SCB_SHCSR_USGFAULTENA_Msk;
  __asm volatile("svc #0" ::: "memory");
  SCB->SHCSR &= ~SCB_SHCSR_USGFAULTENA_Msk;
}

/* ---- Interrupts inside IT blocks: TIM2 updates every `period` + 1 timer
 * clocks while thread mode runs IT blocks whose conditions the interrupts'
 * handler must not change; the handler counts its entries, and those whose
 * stacked xPSR holds IT state (xPSR[26:25], [15:10]): taken inside a block.
 * Returns the thread's sum, which is that of a run without interrupts. */
volatile unsigned long it_entries, it_inside;

void tim2_seen(const unsigned long *frame) {
  TIM2->SR = 0;
  it_entries++;
  if (frame[7] & 0x0600FC00u) it_inside++;
}

__attribute__((naked)) void TIM2_IRQHandler(void) { __asm volatile("mov r0, sp\n b tim2_seen\n"); }

unsigned long it_block_sums(unsigned long rounds, unsigned long period) {
  it_entries = it_inside = 0;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  TIM2->PSC = 0;
  TIM2->ARR = period;
  TIM2->DIER = TIM_DIER_UIE;
  TIM2->CR1 = TIM_CR1_CEN;
  NVIC_EnableIRQ(TIM2_IRQn);
  unsigned long sum = 0;
  for (unsigned long i = 0; i < rounds; i++) {
    unsigned long b = 0;
    __asm volatile(
        "tst %[i], #1\n"
        "itttt ne\n"
        "addne %[b], %[b], %[i]\n"
        "addne %[b], %[b], #3\n"
        "eorne %[b], %[b], %[i]\n"
        "addne %[b], %[b], #7\n"
        "ittee eq\n"
        "addeq %[b], %[b], #1\n"
        "addeq %[b], %[b], %[i]\n"
        "subne %[b], %[b], #5\n"
        "addne %[b], %[b], %[b]\n"
        : [b] "+r"(b)
        : [i] "r"(i)
        : "cc");
    sum += b;
  }
  TIM2->CR1 = 0;
  NVIC_DisableIRQ(TIM2_IRQn);
  return sum;
}

int main(void) {
  bring_up();
  sleep_for_ever();
}
#endif
