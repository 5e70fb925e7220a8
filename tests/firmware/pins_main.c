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
#endif
