/* Test images for the pins and the system peripherals, each built with one
 * PINS_* defined: external interrupts from the firmware's own pins and from
 * outside, a button's events waking WFE, the debug port's pins and their release by AFIO, the lock of a
 * port's configuration, a blink that never ends, both watchdogs resetting a firmware that stops
 * feeding them, and the system registers. What each sees is kept in
 * `results` for the tests to read; what it does shows on its pins. Each but
 * the blink ends asleep with nothing left to wake it. */
#include "stm32f10x.h"

/* The chip's identity, in system memory */
#define F_SIZE (*(volatile unsigned short *)FLASHSIZE_BASE)
#define U_ID(n) (*(volatile unsigned long *)(UID_BASE + 4u * (n)))

volatile unsigned long results[16];

__attribute__((noreturn)) static inline void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

/* Polled 1 ms steps of SysTick at 72 MHz; CSR[16]: COUNTFLAG. */
static inline void delay_ms(unsigned n) {
  SysTick->LOAD = 72000u - 1u;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
  while (n-- > 0) {
    while (!(SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk)) {
    }
  }
  SysTick->CTRL = 0;
}

/* PC13, the board's LED, as a push-pull output, 2 MHz. */
static inline void led_output(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  GPIOC->CRH = (GPIOC->CRH & ~(GPIO_CRH_CNF13 | GPIO_CRH_MODE13)) | GPIO_CRH_MODE13_1;
}

static inline void toggle_led(void) { GPIOC->ODR ^= GPIO_ODR_ODR13; }

/* The backup domain, to keep a count across resets. */
static inline void backup_on(void) {
  RCC->APB1ENR |= RCC_APB1ENR_PWREN | RCC_APB1ENR_BKPEN;
  PWR->CR |= PWR_CR_DBP;
}

/* Counts each boot in a backup register. After a reset by the watchdog whose
 * flag is `flag`, records CSR, CSR again once RMVF has cleared it, and the
 * count, and sleeps. */
static inline void stop_after_reset_by(unsigned long flag) {
  backup_on();
  BKP->DR1 = BKP->DR1 + 1u;
  const unsigned long csr = RCC->CSR;
  if (!(csr & flag)) return;
  results[0] = csr;
  RCC->CSR |= RCC_CSR_RMVF;
  results[1] = RCC->CSR;
  results[2] = BKP->DR1;
  sleep_for_ever();
}

#if defined(PINS_EXTI)
/* PA0: a button to 3.3 V, input with pull-down, EXTI0 on rising edges; each
 * press toggles the LED. PB1: an output the firmware pulses, looped into
 * EXTI1 on its falling edges only. Line 2 is pended by software alone. */
static volatile unsigned long presses, falls;

void EXTI0_IRQHandler(void) {
  EXTI->PR = EXTI_PR_PR0; /* rc_w1 */
  presses++;
  toggle_led();
}

void EXTI1_IRQHandler(void) {
  EXTI->PR = EXTI_PR_PR1;
  falls++;
}

int main(void) {
  SystemInit();
  led_output();
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_CNF0_1;  /* PA0: input with pull */
  GPIOA->ODR &= ~GPIO_ODR_ODR0;                                                     /* ... down */
  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF1 | GPIO_CRL_MODE1)) | GPIO_CRL_MODE1_1; /* PB1: push-pull output, 2 MHz */
  AFIO->EXTICR[0] = AFIO_EXTICR1_EXTI1_PB;                                          /* EXTI0 stays on port A */
  EXTI->RTSR = EXTI_RTSR_TR0;
  EXTI->FTSR = EXTI_FTSR_TR1;
  EXTI->IMR = EXTI_IMR_MR0 | EXTI_IMR_MR1;
  NVIC_EnableIRQ(EXTI0_IRQn);
  NVIC_EnableIRQ(EXTI1_IRQn);

  for (int i = 0; i < 3; ++i) {
    GPIOB->BSRR = GPIO_BSRR_BS1;
    GPIOB->BSRR = GPIO_BSRR_BR1;
  }
  results[0] = falls;

  /* masked, SWIER pends nothing; unmasked it does, and only a 1 written to
   * PR clears the line, and SWIER with it */
  EXTI->SWIER = EXTI_SWIER_SWIER2;
  results[1] = EXTI->PR;
  EXTI->SWIER = 0;
  EXTI->IMR |= EXTI_IMR_MR2;
  EXTI->SWIER = EXTI_SWIER_SWIER2;
  results[2] = EXTI->PR;
  EXTI->PR = 0;
  results[3] = EXTI->PR;
  EXTI->PR = EXTI_PR_PR2;
  results[4] = EXTI->PR;
  results[5] = EXTI->SWIER;
  results[6] = 1; /* done: the presses follow */
  sleep_for_ever();
}
#elif defined(PINS_EVENT)
/* The same button as an event: EXTI line 0 takes PA0's rising edges in EMR,
 * not IMR, and the core waits in WFE; each press wakes it to toggle the LED,
 * with no interrupt taken and nothing pending. */
static volatile unsigned long presses;

int main(void) {
  SystemInit();
  led_output();
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_CNF0_1; /* PA0: input with pull-down */
  GPIOA->ODR &= ~GPIO_ODR_ODR0;
  EXTI->RTSR = EXTI_RTSR_TR0;
  EXTI->EMR = EXTI_EMR_MR0;
  __SEV(); /* the event register starts clear */
  __WFE();
  for (;;) {
    __WFE();
    presses++;
    toggle_led();
    results[0] |= EXTI->PR;
  }
}
#elif defined(PINS_BLINK)
/* The LED toggled every 200 ms of a 1 ms SysTick interrupt, asleep in WFI
 * between ticks, for ever. */
static volatile unsigned long ticks;

void SysTick_Handler(void) { ticks++; }

int main(void) {
  SystemInit();
  led_output();
  SysTick->LOAD = 72000u - 1u;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  for (;;) {
    const unsigned long start = ticks;
    while (ticks - start < 200u) {
      __WFI();
    }
    toggle_led();
  }
}
#elif defined(PINS_SWJ)
/* PB3, PB4 and PA15 belong to the debug port at reset: pulses written to
 * them show only once SWJ_CFG has released them, and SWJ_CFG is written only
 * with AFIO's clock on. */
static void pulse_jtag_pins(void) {
  GPIOB->BSRR = GPIO_BSRR_BS3 | GPIO_BSRR_BS4;
  GPIOA->BSRR = GPIO_BSRR_BS15;
  GPIOB->BSRR = GPIO_BSRR_BR3 | GPIO_BSRR_BR4;
  GPIOA->BSRR = GPIO_BSRR_BR15;
}

int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  /* PB3, PB4, PA15: push-pull outputs, 2 MHz */
  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF3 | GPIO_CRL_MODE3 | GPIO_CRL_CNF4 | GPIO_CRL_MODE4)) | GPIO_CRL_MODE3_1 |
               GPIO_CRL_MODE4_1;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF15 | GPIO_CRH_MODE15)) | GPIO_CRH_MODE15_1;
  results[0] = GPIOB->IDR;
  pulse_jtag_pins();
  AFIO->MAPR = AFIO_MAPR_SWJ_CFG_JTAGDISABLE; /* AFIO's clock is off: ignored */
  pulse_jtag_pins();
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN;
  AFIO->MAPR = AFIO_MAPR_SWJ_CFG_JTAGDISABLE; /* serial wire only */
  results[1] = GPIOB->IDR;
  pulse_jtag_pins();
  sleep_for_ever();
}
#elif defined(PINS_LOCK)
/* PA1's configuration locked by the key sequence; PB0's left open by a
 * sequence out of order. */
int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  /* PA1, PA2: push-pull outputs, 2 MHz */
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF1 | GPIO_CRL_MODE1 | GPIO_CRL_CNF2 | GPIO_CRL_MODE2)) | GPIO_CRL_MODE1_1 |
               GPIO_CRL_MODE2_1;
  GPIOA->LCKR = GPIO_LCKR_LCKK | (1u << 1);
  GPIOA->LCKR = 1u << 1;
  GPIOA->LCKR = GPIO_LCKR_LCKK | (1u << 1);
  results[0] = GPIOA->LCKR; /* LCKK reads 0, then 1 once locked */
  results[1] = GPIOA->LCKR;
  GPIOA->CRL = 0x44444444u; /* PA1 keeps its output mode; PA2 becomes an input */
  results[2] = GPIOA->CRL;
  GPIOA->LCKR = 0; /* the lock holds until reset */
  results[3] = GPIOA->LCKR;

  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_MODE0_1;
  GPIOB->LCKR = GPIO_LCKR_LCKK | 1u;
  GPIOB->LCKR = GPIO_LCKR_LCKK | 1u; /* 1, 1: out of order */
  GPIOB->LCKR = 1u;
  GPIOB->LCKR = 2u; /* another pin: starts over */
  GPIOB->LCKR = GPIO_LCKR_LCKK | 1u;
  results[4] = GPIOB->LCKR;
  GPIOB->CRL = 0x44444444u;
  results[5] = GPIOB->CRL;
  sleep_for_ever();
}
#elif defined(PINS_IWDG)
/* The independent watchdog at 20 ms (prescaler 4, RLR 199), fed every 10 ms
 * five times with a toggle of the LED, then no more: the firmware hangs, and
 * the watchdog resets it. After the reset CSR says why; RMVF clears it. The
 * count of boots survives in a backup register. */
int main(void) {
  SystemInit();
  led_output();
  stop_after_reset_by(RCC_CSR_IWDGRSTF);
  IWDG->KR = 0x5555u; /* PR and RLR writable */
  IWDG->PR = 0;
  IWDG->RLR = 199u;
  while (IWDG->SR & (IWDG_SR_PVU | IWDG_SR_RVU)) {
  }
  IWDG->KR = 0xAAAAu; /* reload */
  IWDG->KR = 0xCCCCu; /* start */
  for (int i = 0; i < 5; ++i) {
    delay_ms(10);
    IWDG->KR = 0xAAAAu;
    toggle_led();
  }
  for (;;) {
  }
}
#elif defined(PINS_WWDG)
/* The window watchdog with its early wakeup: the handler refreshes the
 * counter three times, then only clears EWIF, and the next count resets the
 * chip. */
static volatile unsigned long wakeups;

void WWDG_IRQHandler(void) {
  WWDG->SR = 0; /* EWIF */
  if (wakeups < 3) WWDG->CR = 0x7Fu;
  wakeups++;
}

int main(void) {
  SystemInit();
  stop_after_reset_by(RCC_CSR_WWDGRSTF);
  RCC->APB1ENR |= RCC_APB1ENR_WWDGEN;
  WWDG->CFR = WWDG_CFR_EWI | WWDG_CFR_WDGTB | 0x7Fu; /* WDGTB = 3 (divide by 8), W = 0x7F */
  WWDG->CR = WWDG_CR_WDGA | 0x7Fu;                   /* T = 0x7F */
  NVIC_EnableIRQ(WWDG_IRQn);
  sleep_for_ever();
}
#elif defined(PINS_SYSTEM)
/* The system registers, then a reset of the firmware's own: the second boot
 * sees SFTRSTF. A port reset through APB2RSTR, and a peripheral whose clock
 * is off, reading 0. */
int main(void) {
  SystemInit();
  backup_on();
  if (BKP->DR1 == 0) {
    BKP->DR1 = 1;
    NVIC_SystemReset();
  }
  results[0] = RCC->CSR;
  results[1] = DBGMCU->IDCODE;
  results[2] = F_SIZE;
  results[3] = U_ID(0) ^ U_ID(1) ^ U_ID(2);
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = 0x22222222u;
  RCC->APB2RSTR = RCC_APB2RSTR_IOPARST;
  RCC->APB2RSTR = 0;
  results[4] = GPIOA->CRL;
  RCC->APB1ENR &= ~RCC_APB1ENR_PWREN;
  results[5] = PWR->CR;
  RCC->APB1ENR |= RCC_APB1ENR_PWREN;
  results[6] = PWR->CR;
  RCC->APB1ENR = 0xFFFFFFFFu;
  results[7] = RCC->APB1ENR;
  sleep_for_ever();
}
#elif defined(PINS_WATCHDOGS)
/* A watchdog case a boot, the boot counted in a backup register; each marks
 * its moment with a rise of PC13 and waits for the reset. Boots 0-7: the
 * independent watchdog with PR = boot and RLR 3, marked as it starts. Boots
 * 8-10: the window watchdog with W 0x50, WDGTB 0, refreshed when its counter
 * reads 0x51, 0x50 and 0x41, marked just before the refresh. Boot 11 sleeps. */
static const unsigned long refresh_at[3] = {0x51, 0x50, 0x41};

int main(void) {
  SystemInit();
  led_output();
  backup_on();
  const unsigned long boot = BKP->DR1;
  BKP->DR1 = boot + 1u;
  if (boot < 8) {
    IWDG->KR = 0x5555u; /* unlocks PR and RLR */
    IWDG->PR = boot;
    IWDG->RLR = 3u;
    while (IWDG->SR != 0) { /* PR and RLR reach the watchdog's clock domain */
    }
    IWDG->KR = 0xCCCCu; /* starts the watchdog */
    toggle_led();
  } else if (boot < 11) {
    RCC->APB1ENR |= RCC_APB1ENR_WWDGEN;
    WWDG->CFR = 0x50u;        /* WDGTB = 0, W = 0x50 */
    WWDG->CR = WWDG_CR_WDGA | 0x7Fu; /* T = 0x7F */
    while ((WWDG->CR & 0x7Fu) != refresh_at[boot - 8]) {
    }
    toggle_led();
    WWDG->CR = 0x7Fu;
  } else {
    sleep_for_ever();
  }
  for (;;) {
  }
}
#elif defined(PINS_CASES)
/* Cases the test calls one at a time from the idle loop: single edges of
 * port B pins looped into EXTI lines that take rising edges, falling edges
 * or both; BSRR setting and resetting one pin at once; each timer's channels
 * and each USART's TX on the pins a MAPR value gives them. */
#define SWJ_NONE AFIO_MAPR_SWJ_CFG_DISABLE /* every debug pin released */
#define CCMR_FORCE_INACTIVE 0x4040u /* OCxM = 100 on both channels of a CCMR */
#define CCMR_FORCE_ACTIVE 0x5050u   /* OCxM = 101 */

/* Every pin of ports A to D an alternate-function push-pull output. */
static void all_pins_alternate(void) {
  static GPIO_TypeDef *const ports[4] = {GPIOA, GPIOB, GPIOC, GPIOD};
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_IOPCEN | RCC_APB2ENR_IOPDEN;
  for (unsigned port = 0; port < 4; ++port) ports[port]->CRL = ports[port]->CRH = 0xBBBBBBBBu;
}

/* PB1 on EXTI1 takes falls, PB2 on EXTI2 rises, PB5 on EXTI5 both; PR after
 * a rise of all three, a fall, and a rise again, in results[0..2]. */
void exti_edges(void) {
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPBEN;
  GPIOB->BSRR = (1u << 17) | (1u << 18) | (1u << 21);
  GPIOB->CRL = (GPIOB->CRL & ~0xF00FF0u) | 0x200220u; /* PB1, PB2, PB5: push-pull outputs */
  AFIO->EXTICR[0] = (1u << 4) | (1u << 8);            /* EXTI1, EXTI2: port B */
  AFIO->EXTICR[1] = 1u << 4;                          /* EXTI5: port B */
  EXTI->RTSR = (1u << 2) | (1u << 5);
  EXTI->FTSR = (1u << 1) | (1u << 5);
  EXTI->IMR = (1u << 1) | (1u << 2) | (1u << 5);
  for (unsigned step = 0; step < 3; ++step) {
    GPIOB->BSRR = step == 1 ? (1u << 17) | (1u << 18) | (1u << 21) : (1u << 1) | (1u << 2) | (1u << 5);
    results[step] = EXTI->PR;
    EXTI->PR = results[step];
  }
  EXTI->IMR = 0;
}

/* BSRR with BS1 and BR1 both set, from PA1 low and from PA1 high: ODR. */
unsigned long set_and_reset(unsigned long high_before) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x20u; /* PA1: push-pull output */
  GPIOA->BSRR = high_before ? GPIO_BSRR_BS1 : GPIO_BSRR_BR1;
  GPIOA->BSRR = GPIO_BSRR_BS1 | GPIO_BSRR_BR1;
  return GPIOA->ODR;
}

/* TIMn's four channels forced inactive, active, inactive again on the pins
 * MAPR gives them: a short pulse on each. */
void timer_pins(unsigned long timer, unsigned long mapr) {
  static TIM_TypeDef *const timers[4] = {TIM1, TIM2, TIM3, TIM4};
  TIM_TypeDef *const tim = timers[timer - 1];
  all_pins_alternate();
  if (timer == 1) {
    RCC->APB2ENR |= RCC_APB2ENR_TIM1EN;
  } else {
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN << (timer - 2); /* APB1ENR[2:0]: TIM2EN-TIM4EN */
  }
  AFIO->MAPR = SWJ_NONE | mapr;
  tim->CCMR1 = CCMR_FORCE_INACTIVE;
  tim->CCMR2 = CCMR_FORCE_INACTIVE;
  tim->CCER = 0x1111u; /* CC1E-CC4E */
  if (timer == 1) tim->BDTR = TIM_BDTR_MOE;
  tim->CCMR1 = CCMR_FORCE_ACTIVE;
  tim->CCMR2 = CCMR_FORCE_ACTIVE;
  tim->CCMR1 = CCMR_FORCE_INACTIVE;
  tim->CCMR2 = CCMR_FORCE_INACTIVE;
  tim->CCER = 0;
  AFIO->MAPR = SWJ_NONE;
}

/* USARTn sends 0x00 at a bit of 16 bus clocks on the TX pin MAPR gives it:
 * a low pulse of nine bits. */
void usart_pins(unsigned long usart, unsigned long mapr) {
  static USART_TypeDef *const usarts[3] = {USART1, USART2, USART3};
  USART_TypeDef *const u = usarts[usart - 1];
  all_pins_alternate();
  if (usart == 1) {
    RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
  } else {
    RCC->APB1ENR |= RCC_APB1ENR_USART2EN << (usart - 2); /* APB1ENR[17], [18]: USART2EN, USART3EN */
  }
  AFIO->MAPR = SWJ_NONE | mapr;
  u->BRR = 16;
  u->CR1 = USART_CR1_UE | USART_CR1_TE;
  while (!(u->SR & USART_SR_TXE)) {
  }
  u->DR = 0;
  while (!(u->SR & USART_SR_TC)) {
  }
  u->CR1 = 0;
  AFIO->MAPR = SWJ_NONE;
}

int main(void) {
  SystemInit();
  sleep_for_ever();
}
#endif
