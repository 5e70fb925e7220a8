/* Test images that drive the serial, timer, converter and DMA peripherals
 * the way real drivers do: each is built with one PERIPHERALS_* defined. They
 * bring the clocks up to 72 MHz (PCLK2 72 MHz, PCLK1 36 MHz), do their work,
 * keep what they read in `record` for the tests, and idle in WFI. Times show
 * on PA0 (a push-pull output written through BSRR) and on USART1's TX. */
#include "stm32f10x.h"

volatile uint32_t record[16];
static volatile unsigned recorded;

__attribute__((unused)) static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

__attribute__((unused)) static void pa0(int level) { GPIOA->BSRR = level ? GPIO_BSRR_BS0 : GPIO_BSRR_BR0; }

static void bring_up(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | GPIO_CRL_MODE0; /* PA0: push-pull output, 50 MHz */
}

/* USART1 at 115200 baud from PCLK2 = 72 MHz; TX on PA9 as an
 * alternate-function push-pull output. */
__attribute__((unused)) static void usart1_on(uint32_t cr1) {
  RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  USART1->BRR = 625;
  USART1->CR1 = USART_CR1_UE | cr1;
}

__attribute__((noreturn)) static void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

#if defined(PERIPHERALS_USART_POLLED)
/* TXE and TC through a transfer, then the receiver enabled while the test
 * sends "xyz": one byte read late, two lost to overrun, the line idle; the
 * SR-then-DR read clears ORE and IDLE with RXNE. */
int main(void) {
  bring_up();
  usart1_on(USART_CR1_TE);
  note(USART1->SR); /* TXE and TC as at reset */
  USART1->DR = 'A'; /* SR read, then DR written: TC clears */
  note(USART1->SR); /* the idle frame TE sends first holds the shift register: TXE 0 */
  while (!(USART1->SR & USART_SR_TXE)) {
  }
  note(USART1->SR); /* 'A' in the shift register: TXE 1 */
  USART1->DR = 'B';
  note(USART1->SR); /* 'B' waits in DR: TXE 0 */
  USART1->CR1 |= USART_CR1_RE;
  while (!(USART1->SR & USART_SR_TC)) {
  }
  note(USART1->SR); /* both sent: TXE, TC; 'x' has arrived */
  while (!(USART1->SR & USART_SR_IDLE)) {
  }
  note(USART1->SR); /* 'y' and 'z' overran, then the line went idle */
  note(USART1->DR); /* SR, then DR: 'x'; RXNE, ORE and IDLE clear */
  note(USART1->SR);
  USART1->DR = 'C';
  while (!(USART1->SR & USART_SR_TC)) {
  }
  pa0(1);
  sleep_for_ever();
}

#elif defined(PERIPHERALS_USART_INTERRUPTS)
/* A transmit ring emptied by the TXE interrupt, and an echo of what arrives
 * on RX in capitals, from the RXNE interrupt. */
static const char greeting[] = "Interrupts!\r\n";
static volatile char ring[32];
static volatile unsigned head, tail, echoed;

static void put(char c) {
  ring[head++ % sizeof ring] = c;
  USART1->CR1 |= USART_CR1_TXEIE;
}

void USART1_IRQHandler(void) {
  const uint32_t sr = USART1->SR;
  if (sr & USART_SR_RXNE) {
    const char c = (char)USART1->DR;
    put(c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c);
    echoed++;
  }
  if ((sr & USART_SR_TXE) && (USART1->CR1 & USART_CR1_TXEIE)) {
    if (tail != head) {
      USART1->DR = (uint32_t)ring[tail++ % sizeof ring];
    } else {
      USART1->CR1 &= ~USART_CR1_TXEIE;
    }
  }
}

int main(void) {
  bring_up();
  usart1_on(USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE);
  NVIC_EnableIRQ(USART1_IRQn);
  for (const char *c = greeting; *c; ++c) put(*c);
  while (echoed < 4 || tail != head || !(USART1->SR & USART_SR_TC)) {
    __WFI();
  }
  pa0(1);
  sleep_for_ever();
}

#elif defined(PERIPHERALS_TIMERS)
/* TIM2's update interrupt every 1000 us; after the second, ARR is preloaded
 * with 499, which takes effect at the next update; after the fifth, ARR
 * without preload takes 1999 at once. Then one pulse of TIM3 (10 ms), TIM4
 * counting down (5 ms), TIM1 centre-aligned (1 ms each way), each polled.
 * PA0 toggles at each. */
static volatile unsigned updates;

void TIM2_IRQHandler(void) {
  TIM2->SR = ~TIM_SR_UIF; /* rc_w0: UIF alone cleared */
  pa0(++updates & 1);
  if (updates == 2) {
    TIM2->CR1 |= TIM_CR1_ARPE;
    TIM2->ARR = 499;
  }
  if (updates == 5) {
    TIM2->CR1 &= ~TIM_CR1_ARPE;
    TIM2->ARR = 1999;
  }
  if (updates == 6) TIM2->CR1 = 0;
}

static void wait_update(TIM_TypeDef *tim) {
  while (!(tim->SR & TIM_SR_UIF)) {
  }
  tim->SR = 0;
}

int main(void) {
  bring_up();
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM4EN;
  RCC->APB2ENR |= RCC_APB2ENR_TIM1EN;
  TIM2->PSC = 71; /* 1 MHz from the 72 MHz timer clock */
  TIM2->ARR = 999;
  TIM2->EGR = TIM_EGR_UG; /* loads PSC, and sets UIF */
  note(TIM2->SR);
  TIM2->SR = 0;
  TIM2->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM2_IRQn);
  pa0(0);
  TIM2->CR1 = TIM_CR1_CEN;
  while (updates < 6) {
    __WFI();
  }

  TIM3->PSC = 71;
  TIM3->ARR = 9999;
  TIM3->EGR = TIM_EGR_UG;
  TIM3->SR = 0;
  pa0(1);
  TIM3->CR1 = TIM_CR1_OPM | TIM_CR1_CEN;
  while (TIM3->CR1 & TIM_CR1_CEN) {
  }
  pa0(0);
  note(TIM3->CNT); /* one pulse ends with the counter back at 0 */

  TIM4->PSC = 71;
  TIM4->ARR = 4999;
  TIM4->CR1 = TIM_CR1_DIR;
  TIM4->EGR = TIM_EGR_UG; /* counting down starts from ARR */
  TIM4->SR = 0;
  TIM4->CR1 = TIM_CR1_DIR | TIM_CR1_CEN;
  wait_update(TIM4);
  pa0(1);
  TIM4->CR1 = 0;

  TIM1->PSC = 71;
  TIM1->ARR = 1000;
  TIM1->EGR = TIM_EGR_UG;
  TIM1->SR = 0;
  TIM1->CR1 = TIM_CR1_CMS_0 | TIM_CR1_CEN;
  wait_update(TIM1);
  pa0(0);
  note(TIM1->CR1 & TIM_CR1_DIR); /* turned at ARR: counting down */
  wait_update(TIM1);
  pa0(1);
  note(TIM1->CR1 & TIM_CR1_DIR);
  TIM1->CR1 = 0;
  sleep_for_ever();
}

#elif defined(PERIPHERALS_ADC)
/* Calibration, single conversions of PA1, PA2, the temperature sensor and
 * VREFINT, then PA1 and the sensor scanned continuously into a circular DMA
 * buffer. */
static volatile uint16_t scanned[4];

static uint32_t convert(uint32_t channel) {
  ADC1->SQR3 = channel;
  ADC1->CR2 |= ADC_CR2_ADON; /* ADON written again: a conversion starts */
  while (!(ADC1->SR & ADC_SR_EOC)) {
  }
  return ADC1->DR;
}

int main(void) {
  bring_up();
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6; /* 72 MHz / 6 = 12 MHz */
  RCC->APB2ENR |= RCC_APB2ENR_ADC1EN;
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  GPIOA->CRL &= ~(GPIO_CRL_CNF1 | GPIO_CRL_MODE1 | GPIO_CRL_CNF2 | GPIO_CRL_MODE2); /* PA1, PA2: analog */
  ADC1->SMPR1 = ADC_SMPR1_SMP16 | ADC_SMPR1_SMP17; /* 239.5 cycles for channels 16 and 17 */
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_TSVREFE;
  ADC1->CR2 |= ADC_CR2_RSTCAL;
  while (ADC1->CR2 & ADC_CR2_RSTCAL) {
  }
  ADC1->CR2 |= ADC_CR2_CAL;
  while (ADC1->CR2 & ADC_CR2_CAL) {
  }
  note(convert(1));
  note(ADC1->SR & ADC_SR_EOC); /* reading DR cleared EOC */
  note(convert(2));
  note(convert(16));
  note(convert(17));

  DMA_Channel_TypeDef *ch = DMA1_Channel1; /* ADC1's requests */
  ch->CPAR = (uint32_t)&ADC1->DR;
  ch->CMAR = (uint32_t)scanned;
  ch->CNDTR = 4;
  ch->CCR = DMA_CCR_MINC | DMA_CCR_CIRC | DMA_CCR_PSIZE_16 | DMA_CCR_MSIZE_16 | DMA_CCR_EN;
  ADC1->SQR1 = 1u << 20; /* SQR1[23:20]: L = 1, two conversions */
  ADC1->SQR3 = 1u | 16u << 5;
  ADC1->CR1 = ADC_CR1_SCAN;
  ADC1->CR2 |= ADC_CR2_CONT | ADC_CR2_DMA;
  ADC1->CR2 |= ADC_CR2_ADON;
  while (!(DMA1->ISR & DMA_ISR_TCIF1)) {
  }
  ADC1->CR2 = 0;
  note(DMA1->ISR & 0xFu);
  for (int i = 0; i < 4; ++i) note(scanned[i]);
  pa0(1);
  sleep_for_ever();
}

#elif defined(PERIPHERALS_ADC_SHARED)
/* ADC1 and ADC2 on their one interrupt, ADC1_2: ADC2's conversion of PA2
 * ends behind PRIMASK, then ADC1's of PA1. The handler takes one converter
 * at each entry, ADC1 first; ADC2's request, still up when ADC1's clears,
 * brings it back for ADC2. */
void ADC1_2_IRQHandler(void) {
  if (ADC1->SR & ADC_SR_EOC) {
    note(0x10000u | ADC1->DR);
  } else if (ADC2->SR & ADC_SR_EOC) {
    note(0x20000u | ADC2->DR);
  }
}

int main(void) {
  bring_up();
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6; /* 72 MHz / 6 = 12 MHz */
  RCC->APB2ENR |= RCC_APB2ENR_ADC1EN | RCC_APB2ENR_ADC2EN;
  GPIOA->CRL &= ~(GPIO_CRL_CNF1 | GPIO_CRL_MODE1 | GPIO_CRL_CNF2 | GPIO_CRL_MODE2); /* PA1, PA2: analog */
  ADC1->SQR3 = 1;
  ADC2->SQR3 = 2;
  ADC1->CR1 = ADC_CR1_EOCIE;
  ADC2->CR1 = ADC_CR1_EOCIE;
  ADC1->CR2 = ADC_CR2_ADON;
  ADC2->CR2 = ADC_CR2_ADON;
  NVIC_EnableIRQ(ADC1_2_IRQn);
  __disable_irq();
  ADC2->CR2 |= ADC_CR2_ADON; /* ADON written again: a conversion starts */
  while (!(ADC2->SR & ADC_SR_EOC)) {
  }
  ADC1->CR2 |= ADC_CR2_ADON;
  while (!(ADC1->SR & ADC_SR_EOC)) {
  }
  __enable_irq(); /* nothing touches ADC2 again but its handler */
  pa0(1);
  sleep_for_ever();
}

#elif defined(PERIPHERALS_DMA)
/* A memory-to-memory copy of bytes into words, then a text sent on USART1
 * by DMA channel 4 with its transfer-complete interrupt. */
static const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 200};
static volatile uint32_t copy[8];
static const char text[] = "DMA says hi\r\n";
static volatile int sent;

void DMA1_Channel4_IRQHandler(void) {
  DMA1->IFCR = DMA_IFCR_CGIF4;
  sent = 1;
}

int main(void) {
  bring_up();
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA_Channel_TypeDef *ch = DMA1_Channel1;
  ch->CPAR = (uint32_t)source;
  ch->CMAR = (uint32_t)copy;
  ch->CNDTR = 8;
  /* PSIZE 8 bits, MSIZE 32 bits, both incremented */
  ch->CCR = DMA_CCR_MEM2MEM | DMA_CCR_MINC | DMA_CCR_PINC | DMA_CCR_MSIZE_1 | DMA_CCR_EN;
  while (!(DMA1->ISR & DMA_ISR_TCIF1)) {
  }
  note(DMA1->ISR & 0xFu);
  note(ch->CNDTR);
  for (int i = 0; i < 8; ++i) note(copy[i]);

  usart1_on(USART_CR1_TE);
  USART1->CR3 = USART_CR3_DMAT;
  DMA_Channel_TypeDef *tx = DMA1_Channel4; /* USART1 TX */
  tx->CPAR = (uint32_t)&USART1->DR;
  tx->CMAR = (uint32_t)text;
  tx->CNDTR = sizeof text - 1;
  tx->CCR = DMA_CCR_DIR | DMA_CCR_MINC | DMA_CCR_TCIE | DMA_CCR_EN;
  NVIC_EnableIRQ(DMA1_Channel4_IRQn);
  while (!sent) {
    __WFI();
  }
  while (!(USART1->SR & USART_SR_TC)) {
  }
  pa0(1);
  sleep_for_ever();
}
#elif defined(PERIPHERALS_CASES)
/* Cases the test calls one at a time from the idle loop: two bytes 0x00
 * back to back on USART1's TX with each stop-bit setting, one byte at a BRR
 * of the test's choice, and USART1's RX through DMA channel 5 into a
 * circular buffer of four bytes, followed by a guard word, for one turn and a
 * half. */
struct CircularBuffer {
  volatile uint8_t bytes[4];
  volatile uint32_t guard;
};
struct CircularBuffer circular;

void stop_bits(uint32_t stop) {
  RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  USART1->BRR = 625;
  USART1->CR2 = stop << 12; /* CR2[13:12]: STOP */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  for (int i = 0; i < 2; ++i) {
    while (!(USART1->SR & USART_SR_TXE)) {
    }
    USART1->DR = 0;
  }
  while (!(USART1->SR & USART_SR_TC)) {
  }
  USART1->CR1 = 0;
}

/* PCLK2 is HCLK: a bit lasts BRR cycles of the core. PA0 changes while the
 * frame goes out as `pa0_by` says: not at all (0), toggled by the loop's
 * stores as a driver of other pins does (1), or as TIM2 CH1's PWM, high 5
 * and low 8 of its 72 MHz ticks (2). */
void one_byte(uint32_t brr, uint32_t byte, uint32_t pa0_by) {
  RCC->APB2ENR |= RCC_APB2ENR_USART1EN | RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0)) | (pa0_by == 2 ? GPIO_CRL_CNF0_1 : 0) | GPIO_CRL_MODE0;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  if (pa0_by == 2) {
    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
    TIM2->ARR = 12;
    TIM2->CCR1 = 5;
    TIM2->CCMR1 = TIM_CCMR_OC_PWM1;
    TIM2->CCER = TIM_CCER_CC1E;
    TIM2->CR1 = TIM_CR1_CEN;
  }
  USART1->BRR = brr;
  USART1->CR2 = 0;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  while (!(USART1->SR & USART_SR_TXE)) {
  }
  USART1->DR = byte;
  for (uint32_t n = 0; !(USART1->SR & USART_SR_TC); ++n)
    if (pa0_by == 1) pa0((int)(n & 1));
  USART1->CR1 = 0;
  if (pa0_by == 2) {
    TIM2->CR1 = 0;
    RCC->APB1ENR &= ~RCC_APB1ENR_TIM2EN;
  }
}

void circular_receive(void) {
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  circular.guard = 0xA5A5A5A5u;
  DMA_Channel_TypeDef *ch = DMA1_Channel5; /* USART1 RX */
  ch->CPAR = (uint32_t)&USART1->DR;
  ch->CMAR = (uint32_t)circular.bytes;
  ch->CNDTR = sizeof circular.bytes;
  ch->CCR = DMA_CCR_MINC | DMA_CCR_CIRC | DMA_CCR_EN;
  usart1_on(USART_CR1_RE);
  USART1->CR3 = USART_CR3_DMAR;
  while (!(DMA1->ISR & DMA_ISR_TCIF5)) {
  }
  DMA1->IFCR = DMA_IFCR_CGIF5;
  while (!(DMA1->ISR & DMA_ISR_HTIF5)) {
  }
  ch->CCR = 0;
  note(ch->CNDTR);
  USART1->CR1 = 0;
}

int main(void) {
  bring_up();
  sleep_for_ever();
}
#endif
