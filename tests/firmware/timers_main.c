/* Test images of the timers' capture/compare channels, each built with one
 * TIMERS_* defined: outputs in the PWM, toggle and compare modes on their
 * pins, inputs capturing the edges of driven pins and of the firmware's own,
 * and a remap moving a channel's pin. The clocks run at 72 MHz, and so do
 * all four timers' (APB1 at 36 MHz doubles for TIM2-4). What each reads is
 * kept in `results` for the tests. */
#include "stm32f10x.h"

/* CNF:MODE nibbles of CRL and CRH */
#define ALTERNATE 0xBu /* alternate-function push-pull output, 50 MHz */
#define OUTPUT 0x3u    /* push-pull output, 50 MHz */
#define FLOATING 0x4u  /* floating input */

volatile uint32_t results[16];

__attribute__((noreturn, unused)) static void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

static void configure(volatile uint32_t *cr, unsigned pin, uint32_t nibble) {
  *cr = (*cr & ~(0xFu << (4 * pin))) | (nibble << (4 * pin));
}

/* 1 MHz counts from the 72 MHz timer clock. */
static void microsecond_counts(TIM_TypeDef *tim, uint32_t arr) {
  tim->PSC = 71;
  tim->ARR = arr;
  tim->EGR = TIM_EGR_UG; /* loads PSC and the preloaded CCRs */
  tim->SR = 0;
}

#if defined(TIMERS_PWM)
/* TIM2, 1 ms periods: CH1 (PA0) PWM mode 1 and CH2 (PA1) PWM mode 2 at CCR
 * 250; CH3 (PA2) and CH4 (PA3) at CCR 100, CH3 preloaded, CH4 not, both
 * changed to 600 in the middle of the fourth period. TIM3 centre-aligned on
 * CH1 (PA6), 2 x 500 counts with CCR 100. TIM4 CH1 (PB6) toggling at each
 * match of CCR 250 in 500 us periods, counted by its interrupt. TIM1 CH1
 * (PA8) PWM at 100 kHz, 25 %, shown only once MOE is set, after TIM4's
 * eighth match; its own CC interrupt counts the matches from then on. */
static volatile uint32_t toggles, tim1_matches;

void TIM4_IRQHandler(void) {
  TIM4->SR = ~TIM_SR_CC1IF; /* rc_w0 */
  toggles++;
}

void TIM1_CC_IRQHandler(void) {
  TIM1->SR = ~TIM_SR_CC1IF;
  tim1_matches++;
}

int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_TIM1EN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM4EN;
  for (unsigned pin = 0; pin < 4; ++pin) configure(&GPIOA->CRL, pin, ALTERNATE);
  configure(&GPIOA->CRL, 6, ALTERNATE);
  configure(&GPIOB->CRL, 6, ALTERNATE);
  configure(&GPIOA->CRH, 0, ALTERNATE); /* PA8 */

  TIM2->CCMR1 = (TIM_CCMR_OC_PWM1 | TIM_CCMR_OCPE) | (TIM_CCMR_OC_PWM2 | TIM_CCMR_OCPE) << 8;
  TIM2->CCMR2 = (TIM_CCMR_OC_PWM1 | TIM_CCMR_OCPE) | TIM_CCMR_OC_PWM1 << 8;
  TIM2->CCR1 = 250;
  TIM2->CCR2 = 250;
  TIM2->CCR3 = 100;
  TIM2->CCR4 = 100;
  TIM2->CCER = TIM_CCER_CC1E | TIM_CCER_CC1E << 4 | TIM_CCER_CC1E << 8 | TIM_CCER_CC1E << 12;
  microsecond_counts(TIM2, 999);

  TIM3->CCMR1 = TIM_CCMR_OC_PWM1 | TIM_CCMR_OCPE;
  TIM3->CCR1 = 100;
  TIM3->CCER = TIM_CCER_CC1E;
  microsecond_counts(TIM3, 500);

  TIM4->CCMR1 = TIM_CCMR_OC_TOGGLE;
  TIM4->CCR1 = 250;
  TIM4->CCER = TIM_CCER_CC1E;
  TIM4->DIER = TIM_DIER_CC1IE;
  microsecond_counts(TIM4, 499);

  TIM1->CCMR1 = TIM_CCMR_OC_PWM1 | TIM_CCMR_OCPE;
  TIM1->CCR1 = 180;
  TIM1->ARR = 719;
  TIM1->CCER = TIM_CCER_CC1E;
  TIM1->EGR = TIM_EGR_UG;
  TIM1->SR = 0;

  NVIC_EnableIRQ(TIM1_CC_IRQn);
  NVIC_EnableIRQ(TIM4_IRQn);
  TIM2->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;
  TIM3->CR1 = TIM_CR1_CMS_0 | TIM_CR1_ARPE | TIM_CR1_CEN;
  TIM4->CR1 = TIM_CR1_CEN;
  TIM1->CR1 = TIM_CR1_ARPE | TIM_CR1_CEN;

  for (unsigned updates = 0; updates < 3; ++updates) {
    while (!(TIM2->SR & TIM_SR_UIF)) {
    }
    TIM2->SR = ~TIM_SR_UIF;
  }
  while (TIM2->CNT < 300) {
  }
  TIM2->CCR3 = 600; /* from the next period on */
  TIM2->CCR4 = 600; /* at once: CNT 300 is below it, so CH4 goes active now */

  while (toggles < 8) {
    __WFI();
  }
  TIM1->DIER = TIM_DIER_CC1IE;
  TIM1->BDTR = TIM_BDTR_MOE;
  results[0] = TIM2->CCR3;
  for (;;) {
    __WFI();
    results[1] = toggles;
    results[2] = tim1_matches;
  }
}

#elif defined(TIMERS_CAPTURE)
/* TIM2 counting microseconds captures PA0's pulse, its rise on CH1 and its
 * fall on CH2 (both from TI1); CH3 takes PA2 through the slowest filter, so
 * a 1 us glitch is lost and only the pulse after it captured; CH4 takes
 * every fourth rise of PA3 and is never read, so the second capture
 * overruns the first. TIM3 counting cycles captures a pulse the firmware
 * itself puts on PA6, an output its input buffer sees; TIM4 captures the
 * falls of its own PWM output. */
static volatile uint32_t rise, fall, filtered, filtered_captures;

void TIM2_IRQHandler(void) {
  const uint32_t sr = TIM2->SR;
  if (sr & TIM_SR_CC1IF) rise = TIM2->CCR1; /* the read clears CC1IF */
  if (sr & (TIM_SR_CC1IF << 1)) fall = TIM2->CCR2;
  if (sr & (TIM_SR_CC1IF << 2)) {
    filtered = TIM2->CCR3;
    filtered_captures++;
  }
}

int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN;
  configure(&GPIOA->CRL, 0, FLOATING);
  configure(&GPIOA->CRL, 2, FLOATING);
  configure(&GPIOA->CRL, 3, FLOATING);
  configure(&GPIOA->CRL, 6, OUTPUT);

  TIM2->CCMR1 = TIM_CCMR_CCS_TI | TIM_CCMR_CCS_PAIR << 8;
  TIM2->CCMR2 = (TIM_CCMR_CCS_TI | TIM_CCMR_ICF_MAX) | (TIM_CCMR_CCS_TI | TIM_CCMR_ICPSC_4) << 8;
  TIM2->CCER = TIM_CCER_CC1E | (TIM_CCER_CC1E | TIM_CCER_CC1P) << 4 | TIM_CCER_CC1E << 8 | TIM_CCER_CC1E << 12;
  TIM2->DIER = TIM_DIER_CC1IE | TIM_DIER_CC1IE << 1 | TIM_DIER_CC1IE << 2;
  microsecond_counts(TIM2, 0xFFFF);
  NVIC_EnableIRQ(TIM2_IRQn);
  TIM2->CR1 = TIM_CR1_CEN;

  TIM3->CCMR1 = TIM_CCMR_CCS_TI | TIM_CCMR_CCS_PAIR << 8;
  TIM3->CCER = TIM_CCER_CC1E | (TIM_CCER_CC1E | TIM_CCER_CC1P) << 4;
  TIM3->CR1 = TIM_CR1_CEN;
  GPIOA->BSRR = 1u << 6;
  while (TIM3->CNT < 1000) {
  }
  GPIOA->BSRR = 1u << 22;
  results[0] = TIM3->SR & (3u << 1); /* CC1IF and CC2IF */
  results[1] = TIM3->CCR2 - TIM3->CCR1;
  results[2] = TIM3->SR & (3u << 1); /* cleared by the reads */

  /* TIM4 CH1 (PB6) PWM at 100 kHz, 25 %: its own falls captured on CH2 from TI1 */
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
  configure(&GPIOB->CRL, 6, ALTERNATE);
  TIM4->CCMR1 = TIM_CCMR_OC_PWM1 | TIM_CCMR_CCS_PAIR << 8;
  TIM4->CCR1 = 180;
  TIM4->ARR = 719;
  TIM4->CCER = TIM_CCER_CC1E | (TIM_CCER_CC1E | TIM_CCER_CC1P) << 4;
  TIM4->CR1 = TIM_CR1_CEN;
  for (unsigned i = 8; i < 10; ++i) {
    while (!(TIM4->SR & (TIM_SR_CC1IF << 1))) {
    }
    results[i] = TIM4->CCR2;
  }
  TIM4->CR1 = 0;

  while (TIM2->CNT < 9000) {
  }
  results[3] = fall - rise;
  results[4] = filtered - rise;
  results[5] = filtered_captures;
  results[6] = TIM2->SR & ((TIM_SR_CC1IF << 3) | (TIM_SR_CC1OF << 3)); /* CC4IF, CC4OF */
  results[7] = TIM2->CCR4 - rise;
  TIM2->CR1 = 0;
  sleep_for_ever();
}

#elif defined(TIMERS_REMAP)
/* TIM3 CH1 PWM on PA6, then moved by the full remap to PC6 after three
 * periods. */
int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  configure(&GPIOA->CRL, 6, ALTERNATE);
  configure(&GPIOC->CRL, 6, ALTERNATE);
  TIM3->CCMR1 = TIM_CCMR_OC_PWM1;
  TIM3->CCR1 = 500;
  TIM3->CCER = TIM_CCER_CC1E;
  microsecond_counts(TIM3, 999);
  TIM3->CR1 = TIM_CR1_CEN;
  for (unsigned updates = 0; updates < 3; ++updates) {
    while (!(TIM3->SR & TIM_SR_UIF)) {
    }
    TIM3->SR = ~TIM_SR_UIF;
  }
  while (TIM3->CNT < 700) {
  }
  AFIO->MAPR = AFIO_MAPR_TIM3_REMAP_FULLREMAP; /* CH1-4 on PC6-PC9 */
  results[0] = AFIO->MAPR;
  sleep_for_ever();
}
#endif
