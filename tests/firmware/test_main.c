/* Test image: the board brought up as the application does it, the link
 * idle, then an idle loop from which the host calls driver functions. */
#include "Vistrel.h"

int main(void) {
  SystemInit();
  Delay_Init(72);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  for (;;) {
  }
}
