/* The stand-in project's application: its own register access for the port
 * clock, then the driver on PA5 (clock), PA6 (data) and PA7 (BUSY). */
#include "Vistrel.h"

#define RCC_APB2ENR (*(volatile uint32_t *)0x40021018u)
#define RCC_APB2ENR_IOPAEN ((uint32_t)1 << 2) /* APB2ENR[2]: IOPAEN */

static const U8 GREETING[] = "own start-up";

int main(void) {
  RCC_APB2ENR |= RCC_APB2ENR_IOPAEN;
  Delay_Init(8);
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */
  brightness(0, 255);
  print_string_8x16_xy(0, 0, 0, GREETING);
  for (;;) {
  }
}
