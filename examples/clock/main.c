/* A clock: TIM2 interrupts once a second, and between the interrupts the
 * core sleeps in WFI. Each second the time since start shows on the screen as
 * hh:mm:ss and goes out on USART1 (115200 baud, TX on PA9). After twelve
 * seconds the timer stops and the clock sleeps for good. The driver's delays
 * busy-wait on SysTick, so time here comes from the timer alone. */
#include "Vistrel.h"

#define MODULE 0
#define SECONDS_SHOWN 12

static volatile uint32_t seconds;

void TIM2_IRQHandler(void) {
  TIM2->SR = ~TIM_SR_UIF; /* rc_w0: UIF alone cleared */
  seconds++;
}

static void serial_put(char c) {
  while (!(USART1->SR & USART_SR_TXE)) {
  }
  USART1->DR = (uint8_t)c;
}

static void serial_print(const char *text) {
  while (*text) serial_put(*text++);
}

/* "hh:mm:ss" and its terminator */
static void format_time(uint32_t s, char text[9]) {
  const uint32_t parts[3] = {s / 3600, s / 60 % 60, s % 60};
  for (int i = 0; i < 3; ++i) {
    text[3 * i] = (char)('0' + parts[i] / 10 % 10);
    text[3 * i + 1] = (char)('0' + parts[i] % 10);
    text[3 * i + 2] = i < 2 ? ':' : '\0';
  }
}

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* USART1, the link's port B and port A for TX */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_USART1, ENABLE);
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  /* PA9: alternate-function push-pull, 50 MHz */
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  USART1->BRR = 625; /* 72 MHz / 115200 */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  clear(MODULE);
  print_string_8x16_xy(MODULE, 44, 4, (const U8 *)"Clock");
  serial_print("clock started\r\n");

  /* 72 MHz timer clock / 7200 = 10 kHz; 10000 counts a second */
  TIM2->PSC = 7199;
  TIM2->ARR = 9999;
  TIM2->EGR = TIM_EGR_UG; /* loads PSC, and sets UIF */
  TIM2->SR = 0;
  TIM2->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM2_IRQn);
  TIM2->CR1 = TIM_CR1_CEN;

  uint32_t shown = 0;
  char text[9];
  while (shown < SECONDS_SHOWN) {
    while (seconds == shown) {
      __WFI();
    }
    shown = seconds;
    format_time(shown, text);
    print_string_8x16_xy(MODULE, 32, 28, (const U8 *)text);
    serial_print("up ");
    serial_print(text);
    serial_print("\r\n");
  }
  TIM2->CR1 = 0;
  while (!(USART1->SR & USART_SR_TC)) {
  }
  for (;;) {
    __WFI();
  }
}
