/* A counter: the board brought up as the demonstration does it, then a
 * number counting up from 0 at the top left, a new value every 100 ms, for
 * ten seconds; then an idle loop. */
#include "Vistrel.h"

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* the link's port needs its clock before the pins can be configured */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  for (U32 n = 0; n < 100; ++n) {
    print_U32_8x16_xy(0, 0, 0, n);
    Delay_ms(100);
  }

  for (;;) {
  }
}
