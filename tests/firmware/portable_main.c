/* A test image written the way portable Cortex-M firmware is: nothing but the
 * device header's blocks, interrupt numbers and core functions. A 1 ms tick
 * from SysTick_Config; TIM2's update interrupt toggles the LED on PC13 every
 * 100 ms, ten times; a button on PB1 (to 3.3 V, against the pin's pull-down)
 * reaches EXTI line 1 through AFIO's port selection, each press logged with
 * the tick it came at. USART1 (115200 baud, TX on PA9) prints the clock, the
 * priorities as the NVIC reads them back, what masking the interrupts does to
 * the tick, the presses, and the end. Then the image sleeps with nothing left
 * to wake it. */
#include "stm32f10x.h"

#define BLINKS 10

static volatile uint32_t ms;
static volatile uint32_t updates;
static volatile uint32_t press_ms[8];
volatile uint32_t presses;

void SysTick_Handler(void) { ms++; }

void TIM2_IRQHandler(void) {
  TIM2->SR = ~TIM_SR_UIF; /* rc_w0: UIF alone cleared */
  GPIOC->ODR ^= GPIO_ODR_ODR13;
  if (++updates == BLINKS) TIM2->CR1 &= ~TIM_CR1_CEN;
}

void EXTI1_IRQHandler(void) {
  EXTI->PR = EXTI_PR_PR1; /* rc_w1 */
  if (presses < sizeof press_ms / sizeof press_ms[0]) press_ms[presses] = ms;
  presses++;
}

static void put(char c) {
  while (!(USART1->SR & USART_SR_TXE)) {
  }
  USART1->DR = (uint8_t)c;
}

static void print(const char *text) {
  while (*text) put(*text++);
}

static void print_number(uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) put(digits[--count]);
}

/* `label` and the numbers after it, a space before each, and a line end. */
static void print_line(const char *label, const uint32_t *values, int count) {
  print(label);
  for (int i = 0; i < count; ++i) {
    put(' ');
    print_number(values[i]);
  }
  print("\r\n");
}

/* Waits `n` ticks of SysTick's counter by its CTRL[16]: COUNTFLAG, which
 * counts while the interrupt is masked too. */
static void wait_counts(uint32_t n) {
  while (n > 0) {
    if (SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk) n--;
  }
}

int main(void) {
  RCC->APB2ENR |=
      RCC_APB2ENR_AFIOEN | RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN | RCC_APB2ENR_IOPCEN | RCC_APB2ENR_USART1EN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  /* PA9: alternate-function push-pull, 50 MHz; PB1: input with pull-down;
   * PC13: push-pull output, 2 MHz */
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF1 | GPIO_CRL_MODE1)) | GPIO_CRL_CNF1_1;
  GPIOB->BRR = GPIO_BRR_BR1;
  GPIOC->CRH = (GPIOC->CRH & ~(GPIO_CRH_CNF13 | GPIO_CRH_MODE13)) | GPIO_CRH_MODE13_1;

  SystemCoreClockUpdate();
  USART1->BRR = SystemCoreClock / 115200; /* PCLK2 = HCLK */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  print_line("clock", (const uint32_t[]){SystemCoreClock}, 1);

  const uint32_t tick_refused = SysTick_Config(SystemCoreClock / 1000);

  AFIO->EXTICR[0] = (AFIO->EXTICR[0] & ~AFIO_EXTICR1_EXTI1) | AFIO_EXTICR1_EXTI1_PB;
  EXTI->RTSR |= EXTI_RTSR_TR1;
  EXTI->IMR |= EXTI_IMR_MR1;
  NVIC_SetPriority(EXTI1_IRQn, 1);
  NVIC_EnableIRQ(EXTI1_IRQn);

  /* 72 MHz / 7200 = 10 kHz counts, 1000 of them */
  TIM2->PSC = SystemCoreClock / 10000 - 1;
  TIM2->ARR = 999;
  TIM2->EGR = TIM_EGR_UG; /* loads PSC, and sets UIF */
  TIM2->SR = 0;
  TIM2->DIER = TIM_DIER_UIE;
  NVIC_SetPriority(TIM2_IRQn, 2);
  NVIC_EnableIRQ(TIM2_IRQn);
  TIM2->CR1 = TIM_CR1_CEN;

  print_line("priorities",
             (const uint32_t[]){NVIC_GetPriority(EXTI1_IRQn), NVIC_GetPriority(TIM2_IRQn),
                                NVIC_GetPriority(SysTick_IRQn), tick_refused},
             4);

  /* An interrupt that is not enabled stays pending until cleared. */
  NVIC_SetPendingIRQ(EXTI2_IRQn);
  const uint32_t pended = NVIC_GetPendingIRQ(EXTI2_IRQn);
  NVIC_ClearPendingIRQ(EXTI2_IRQn);
  print_line("pending", (const uint32_t[]){pended, NVIC_GetPendingIRQ(EXTI2_IRQn)}, 2);

  /* Masked, the tick does not count while three periods pass; unmasked, the
   * one tick left pending is taken at once. */
  __disable_irq();
  const uint32_t before = ms;
  wait_counts(3);
  const uint32_t masked = ms - before, primask = __get_PRIMASK();
  __enable_irq();
  __ISB();
  print_line("masked", (const uint32_t[]){primask, masked, ms - before}, 3);

  uint32_t logged = 0;
  while (updates < BLINKS) {
    __WFI();
    for (; logged < presses && logged < sizeof press_ms / sizeof press_ms[0]; ++logged)
      print_line("press", (const uint32_t[]){press_ms[logged]}, 1);
  }
  NVIC_DisableIRQ(TIM2_IRQn);
  NVIC_DisableIRQ(EXTI1_IRQn);
  SysTick->CTRL = 0;
  print_line("done", (const uint32_t[]){updates, presses}, 2);
  while (!(USART1->SR & USART_SR_TC)) {
  }
  for (;;) {
    __WFI();
  }
}
