/* Brings the board up and paints the demonstration screen. */
#include "Vistrel.h"

/* The Chinese characters are GB2312 byte pairs: "中文显示" is
 * D6 D0, CE C4, CF D4, CA BE. */
static const U8 LINE_16_DOT[] = "16*16  \xD6\xD0\xCE\xC4\xCF\xD4\xCA\xBE";
static const U8 LINE_12_DOT[] = "12*12 Fonts \xD6\xD0\xCE\xC4\xCF\xD4\xCA\xBE";
static const U8 LINE_8X16[] = "8*16 Fonts 1234A";
static const U8 LINE_6X12[] = "6*12 Fonts 123456ABCD";
static const U8 LINE_5X7[] = "5*7  Fonts 123456ABCD";

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* the link's port needs its clock before the pins can be configured */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  brightness(0, 255);
  print_string_16_xy(0, 0, 0, LINE_16_DOT);
  print_string_12_xy(0, 0, 17, LINE_12_DOT);
  print_string_16_xy(0, 0, 29, LINE_8X16);
  print_string_6x12_xy(0, 0, 44, LINE_6X12);
  print_string_5x7_xy(0, 0, 55, LINE_5X7);

  for (;;) {
  }
}
