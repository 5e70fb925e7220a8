/* Test images at the edges of the chip's rules, where an emulator is easily
 * more lenient than the chip: each is built with one EDGES_* defined. They
 * keep what they see in `record` for the tests and idle in WFI with nothing
 * left to wake them, or run on for ever where the test needs a long run. */
#include "stm32f10x.h"

volatile uint32_t record[8];
static volatile unsigned recorded;

__attribute__((unused)) static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

__attribute__((unused, noreturn)) static void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

/* USART1 on PA9, transmitting, at BRR's rate from PCLK2 */
__attribute__((unused)) static void usart1_on(uint32_t brr, uint32_t cr1) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  USART1->BRR = brr;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | cr1;
}

#if defined(EDGES_DMA_CODE)
/* A routine in RAM runs, then DMA1 copies other instructions over it, as a
 * loader that fetches code over DMA does: the next call runs what RAM holds. */
#define RAM_CODE __attribute__((section(".data.ram_code"), noipa, long_call))
RAM_CODE uint32_t answer(void) { return 1; }

static const uint16_t answer_two[2] = {0x2002, 0x4770}; /* movs r0, #2; bx lr */

int main(void) {
  note(answer());
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA_Channel_TypeDef *ch = DMA1_Channel1;
  ch->CPAR = (uint32_t)answer_two;
  ch->CMAR = (uint32_t)answer & ~1u;
  ch->CNDTR = 2;
  ch->CCR = DMA_CCR_MEM2MEM | DMA_CCR_PINC | DMA_CCR_MINC | DMA_CCR_PSIZE_16 | DMA_CCR_MSIZE_16 | DMA_CCR_EN;
  while (!(DMA1->ISR & DMA_ISR_TCIF1)) {
  }
  note(answer());
  sleep_for_ever();
}

#elif defined(EDGES_WFE_AFTER_EXCEPTION)
/* The Cortex-M3 r1p1 sets the event register on neither exception entry nor
 * return (ARM erratum 563915): a WFE after a handler has run sleeps until
 * the next event, here SysTick's first tick, unless the handler itself
 * executes SEV. */
static volatile uint32_t ticks, handled;

void SysTick_Handler(void) { ticks++; }

void PendSV_Handler(void) {
  if (++handled == 2) __SEV();
}

int main(void) {
  SysTick->LOAD = 72000u - 1u; /* 1 ms at 72 MHz */
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  __SEV();
  __WFE();                             /* the event register is clear after it */
  SCB->ICSR = SCB_ICSR_PENDSVSET_Msk; /* taken and returned from here, no event */
  __WFE();
  note(ticks);                        /* 1: slept to the tick */
  SCB->ICSR = SCB_ICSR_PENDSVSET_Msk; /* the handler's SEV */
  __WFE();
  note(ticks); /* still 1: went straight on */
  SysTick->CTRL = 0;
  sleep_for_ever();
}

#elif defined(EDGES_EXCLUSIVE)
/* An exception between LDREX and STREX clears the local monitor: the STREX
 * fails and stores nothing, as a lock-free update that an interrupt
 * preempted must try again. Without one the STREX succeeds. */
static volatile uint32_t word = 5;

void PendSV_Handler(void) {}

/* 0 when the store happened, 1 when it failed */
static uint32_t update(uint32_t value, uint32_t icsr) {
  uint32_t failed;
  __asm volatile(
      "ldrex %0, [%1]\n"
      "str %3, [%4]\n" /* ICSR: what the test pends between the two */
      "isb\n"
      "strex %0, %2, [%1]\n"
      : "=&r"(failed)
      : "r"(&word), "r"(value), "r"(icsr), "r"(&SCB->ICSR)
      : "memory");
  return failed;
}

int main(void) {
  note(update(6, 0));
  note(word);
  note(update(7, SCB_ICSR_PENDSVSET_Msk));
  note(word);
  sleep_for_ever();
}

#elif defined(EDGES_BRR)
/* Idles: the test calls send_at with each BRR. */
void send_at(uint32_t brr) {
  usart1_on(brr, 0);
  USART1->DR = 'U';
}

int main(void) { sleep_for_ever(); }

#elif defined(EDGES_PUSH_BELOW_RAM)
/* The stack pointer at the very start of RAM, as a start-up that takes RAM's
 * start for its top has it: the first push leaves RAM. */
int main(void) {
  __asm volatile(
      "msr msp, %0\n"
      "push {r4-r7}\n" ::"r"(0x20000000u)
      : "memory");
  sleep_for_ever();
}

#elif defined(EDGES_STACKING_BELOW_RAM)
/* Sixteen bytes of stack left: SVC's frame of eight words leaves RAM. */
int main(void) {
  __asm volatile(
      "msr msp, %0\n"
      "svc #0\n" ::"r"(0x20000010u)
      : "memory");
  sleep_for_ever();
}

#elif defined(EDGES_UNPRIVILEGED_FAULT)
/* Unprivileged thread mode on the main stack, then a store where nothing
 * answers: a fault of its own, with the stack where it should be. */
int main(void) {
  __set_CONTROL(1u); /* CONTROL[0]: nPRIV */
  __ISB();
  *(volatile uint32_t *)0x40007C00u = 1u; /* reserved: no peripheral there */
  sleep_for_ever();
}

#elif defined(EDGES_STORM)
/* USART1's TXE interrupt enabled with nothing to send, and a handler that
 * never turns it off: the interrupt is taken again at every return, and
 * thread mode never runs again. */
void USART1_IRQHandler(void) {}

int main(void) {
  usart1_on(625, USART_CR1_TXEIE);
  NVIC_EnableIRQ(USART1_IRQn);
  for (;;) {
    note(1); /* never again */
  }
}

#elif defined(EDGES_RESET_LOOP)
/* Resets the chip as soon as it starts, for ever. */
int main(void) { NVIC_SystemReset(); }

#elif defined(EDGES_SERIAL_FLOOD)
/* USART1 at 4.5 Mbaud from PCLK2 = 72 MHz sends 'x' without a line end, for ever. */
int main(void) {
  usart1_on(16, 0);
  for (;;) {
    while (!(USART1->SR & USART_SR_TXE)) {
    }
    USART1->DR = 'x';
  }
}
#elif defined(EDGES_RETURN_TO_ITSELF)
/* A recursion whose call sits right before its return, as GCC compiles
 * plain C: each inner return lands on the POP it was made from, with the
 * stack a level further up, which is no branch to itself. Once with nothing
 * to come, where a branch to itself is the idle loop, and once behind
 * PRIMASK with SysTick counting, where it is a wait for ever. */
uint32_t levels(uint32_t counted, uint32_t depth);

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".section .text.levels,\"ax\",%progbits\n"
    ".global levels\n"
    ".type levels, %function\n"
    ".thumb_func\n"
    /* r0 levels counted so far, r1 the depth: returns the depth, counted */
    "levels:\n"
    "   push {r4, lr}\n"
    "   adds r0, #1\n"
    "   cmp r0, r1\n"
    "   beq 1f\n"
    "   bl levels\n"
    "1: pop {r4, pc}\n"
    ".size levels, . - levels\n");

void SysTick_Handler(void) {}

int main(void) {
  note(levels(0, 10));
  SysTick->LOAD = 8000u - 1u;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  __disable_irq();
  note(levels(0, 20));
  SysTick->CTRL = 0;
  __enable_irq();
  sleep_for_ever();
}

#endif
