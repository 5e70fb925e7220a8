/* A drawing scene: a title bar made by inverting an area over its text, a
 * clock face of circles, lines and pixels, a bar chart of filled rectangles
 * cut by a deleted line, and a ring punched out of a filled circle. Each step
 * waits a moment, so a live screen shows the scene being built. */
#include "Vistrel.h"

#define MODULE 0 /* the module's address */

static void step(void) { Delay_ms(250); }

static void title(void) {
  draw_rectangle(MODULE, 0, 0, 127, 63);
  print_string_8x16_xy(MODULE, 36, 2, (const U8 *)"Drawing");
  inversely_area(MODULE, 1, 1, 126, 18); /* light bar, dark letters */
  step();
}

static void clock_face(void) {
  draw_circle(MODULE, 24, 41, 18);
  draw_pixel(MODULE, 24, 26); /* the hour marks at 12, 3, 6 and 9 */
  draw_pixel(MODULE, 39, 41);
  draw_pixel(MODULE, 24, 56);
  draw_pixel(MODULE, 9, 41);
  step();
  draw_line(MODULE, 24, 41, 24, 29); /* ten past two */
  draw_line(MODULE, 24, 41, 32, 36);
  draw_fill_circle(MODULE, 24, 41, 2);
  step();
}

static void bar_chart(void) {
  static const U8 heights[4] = {10, 24, 17, 30};
  for (U8 i = 0; i < 4; ++i) {
    const U8 left = (U8)(50 + i * 9);
    draw_fill_rectangle(MODULE, left, (U8)(58 - heights[i]), (U8)(left + 6), 58);
    step();
  }
  delete_line(MODULE, 48, 48, 86, 48); /* the level every bar reaches */
  draw_line(MODULE, 48, 59, 86, 59);
  step();
}

static void ring(void) {
  draw_fill_circle(MODULE, 108, 41, 15);
  step();
  delete_fill_circle(MODULE, 108, 41, 10);
  step();
  draw_circle(MODULE, 108, 41, 5);
  step();
}

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* the link's port needs its clock before the pins can be configured */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  title();
  clock_face();
  bar_chart();
  ring();

  for (;;) {
  }
}
