/* Images written the way ordinary applications for the board are, each
 * built with one APPS_* defined: a blink of the LED from a timer's update
 * interrupt, printf-style output on USART1 polled on TXE with a millisecond
 * tick for its delays, and an LED dimmed by PWM that brightens step by step.
 * Register-level, in the shape a vendor HAL's generated code takes: clocks
 * and pins first, then the peripheral, its interrupt's priority and enable,
 * and a main loop. */
#include <stdarg.h>

#include "stm32f10x.h"

#if defined(APPS_TIMER_BLINK)
/* PC13 (the LED, lit low) toggled every 500 ms by TIM3's update interrupt:
 * 72 MHz / 7200 = 10 kHz counts, 5000 of them. The core sleeps in WFI. */
void TIM3_IRQHandler(void) {
  if (TIM3->SR & TIM_SR_UIF) {
    TIM3->SR = ~TIM_SR_UIF;
    GPIOC->ODR ^= GPIO_ODR_ODR13;
  }
}

int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOC->BSRR = GPIO_BSRR_BS13;                                                        /* LED off */
  GPIOC->CRH = (GPIOC->CRH & ~(GPIO_CRH_CNF13 | GPIO_CRH_MODE13)) | GPIO_CRH_MODE13_1; /* push-pull output, 2 MHz */
  TIM3->PSC = 7199;
  TIM3->ARR = 4999;
  TIM3->EGR = TIM_EGR_UG;
  TIM3->SR = 0;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_SetPriority(TIM3_IRQn, 2);
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  for (;;) {
    __WFI();
  }
}

#elif defined(APPS_PRINTF)
/* A tick of 1 ms from SysTick, a delay on it, and a small printf over a
 * character output that waits for TXE; after the lines, TC before going
 * quiet. */
static volatile uint32_t ticks;

void SysTick_Handler(void) { ticks++; }

static void delay(uint32_t ms) {
  const uint32_t start = ticks;
  while (ticks - start < ms) {
    __WFI();
  }
}

static void put_char(char c) {
  while (!(USART1->SR & USART_SR_TXE)) {
  }
  USART1->DR = (uint8_t)c;
}

static void put_number(uint32_t value, unsigned base, unsigned width, int negative) {
  char digits[12];
  unsigned n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  while (n < width) digits[n++] = '0';
  if (negative) put_char('-');
  while (n > 0) put_char(digits[--n]);
}

/* %d, %u, %x (with a width of zeros: %08x), %s and %c. */
static void print(const char *format, ...) {
  va_list args;
  va_start(args, format);
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      put_char(*p);
      continue;
    }
    unsigned width = 0;
    while (p[1] >= '0' && p[1] <= '9') width = width * 10 + (unsigned)(*++p - '0');
    switch (*++p) {
      case 'd': {
        const int value = va_arg(args, int);
        put_number(value < 0 ? (uint32_t)-value : (uint32_t)value, 10, width, value < 0);
        break;
      }
      case 'u':
        put_number(va_arg(args, uint32_t), 10, width, 0);
        break;
      case 'x':
        put_number(va_arg(args, uint32_t), 16, width, 0);
        break;
      case 's':
        for (const char *s = va_arg(args, const char *); *s; ++s) put_char(*s);
        break;
      case 'c':
        put_char((char)va_arg(args, int));
        break;
      default:
        put_char(*p);
        break;
    }
  }
  va_end(args);
}

int main(void) {
  SystemInit();
  SysTick->LOAD = 72000u - 1u;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  /* PA9 TX alternate push-pull, 50 MHz; PA10 RX floating */
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9 | GPIO_CRH_CNF10 | GPIO_CRH_MODE10)) | GPIO_CRH_CNF9_1 |
               GPIO_CRH_MODE9 | GPIO_CRH_CNF10_0;
  USART1->BRR = 625; /* 72 MHz / 115200 */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
  print("Hello World!\r\n");
  for (int i = -1; i < 3; ++i) {
    print("n=%d tick=%u id=0x%08x %s%c\r\n", i, ticks, 0xBEEFu + (uint32_t)i, "ok", '!');
    delay(10);
  }
  while (!(USART1->SR & USART_SR_TC)) {
  }
  SysTick->CTRL = 0;
  for (;;) {
    __WFI();
  }
}

#elif defined(APPS_PWM_LED)
/* An LED on PB6 dimmed by TIM4 CH1's PWM at 1 kHz, brightened by 5 % every
 * ten periods from the update interrupt through the preloaded CCR1, until
 * fully on. */
static volatile uint32_t periods;

void TIM4_IRQHandler(void) {
  TIM4->SR = ~TIM_SR_UIF;
  if (++periods % 10 == 0 && TIM4->CCR1 < 1000) TIM4->CCR1 += 50;
}

int main(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
  /* PB6: alternate push-pull, 2 MHz */
  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF6 | GPIO_CRL_MODE6)) | GPIO_CRL_CNF6_1 | GPIO_CRL_MODE6_1;
  TIM4->PSC = 71;
  TIM4->ARR = 999;
  TIM4->CCR1 = 50;
  TIM4->CCMR1 = TIM_CCMR_OC_PWM1 | TIM_CCMR_OCPE;
  TIM4->CCER = TIM_CCER_CC1E;
  TIM4->CR1 = TIM_CR1_ARPE;
  TIM4->EGR = TIM_EGR_UG;
  TIM4->SR = 0;
  TIM4->DIER = TIM_DIER_UIE;
  NVIC_SetPriority(TIM4_IRQn, 1);
  NVIC_EnableIRQ(TIM4_IRQn);
  TIM4->CR1 |= TIM_CR1_CEN;
  for (;;) {
    __WFI();
  }
}
#endif
