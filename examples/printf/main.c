/* printf and the C library: a small table of temperatures, printed on
 * USART1 (115200 baud, TX on PA9) with printf and formatted for the screen
 * with snprintf. Built with the C library (LIBC newlib-nano), whose _write
 * sends stdout to USART1 once the application has configured it, each '\n'
 * as "\r\n". The build with PRINTF_FLOAT also prints the table in tenths of
 * a degree with %f. */
#include <stdio.h>

#include "Vistrel.h"

#define MODULE 0

static const int celsius[] = {-40, 0, 37};

static int fahrenheit(int c) { return c * 9 / 5 + 32; }

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* USART1, the link's port B and port A for TX */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_USART1, ENABLE);
  GPIOA->CRH = (GPIOA->CRH & ~0xF0u) | 0xB0u; /* PA9: alternate-function push-pull */
  USART1->BRR = 625;                          /* 72 MHz / 115200 */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  clear(MODULE);
  print_string_8x16_xy(MODULE, 40, 0, (const U8 *)"printf");
  printf("%u temperatures\n", (unsigned)(sizeof celsius / sizeof celsius[0]));
  for (unsigned i = 0; i < sizeof celsius / sizeof celsius[0]; ++i) {
    char line[17];
    snprintf(line, sizeof line, "%4d C = %4d F", celsius[i], fahrenheit(celsius[i]));
    print_string_8x16_xy(MODULE, 8, (U8)(16 * (i + 1)), (const U8 *)line);
    printf("%s\n", line);
  }
#ifdef VISTREL_PRINTF_FLOAT
  for (unsigned i = 0; i < sizeof celsius / sizeof celsius[0]; ++i) {
    const float c = (float)celsius[i] + 0.5f;
    printf("%5.1f C = %6.2f F\n", (double)c, (double)(c * 9.0f / 5.0f + 32.0f));
  }
#endif
  while (!(USART1->SR & USART_SR_TC)) {
  }
  for (;;) {
  }
}
