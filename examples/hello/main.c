#include "Vistrel.h"

int main(void) {
  SystemInit();
  Delay_Init(72);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE); /* the link's port */
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */
  print_string_8x16_xy(0, 0, 0, (const U8 *)"Hello");
  draw_circle(0, 100, 32, 20);
  for (;;) {
  }
}
