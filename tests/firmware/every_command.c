/* Calls every driver function from C: the header stays usable from C, and the
 * test image links the whole driver. */
#include "Vistrel.h"

void every_command(void);

void every_command(void) {
  static const U8 text[] = "Ab";

  reset(0);
  clear(0);
  display_on(0);
  display_off(0);
  brightness(0, 255);
  cursor(0, 1, 2);
  spacing(0, 1, 2);
  cursor_p(0, 1, 2);
  x_spacing_p(0, 1);

  print_string_5x7(0, text);
  print_string_5x7_xy(0, 1, 2, text);
  print_string_5x7_P(0, text);
  print_string_5x7_xy_P(0, 1, 2, text);
  print_string_6x12(0, text);
  print_string_6x12_xy(0, 1, 2, text);
  print_string_8x16(0, text);
  print_string_8x16_xy(0, 1, 2, text);
  print_string_8x16_p(0, text);
  print_string_8x16_xy_p(0, 1, 2, text);
  print_string_12(0, text);
  print_string_12_xy(0, 1, 2, text);
  print_string_16(0, text);
  print_string_16_xy(0, 1, 2, text);
  print_string_16_p(0, text);
  print_string_16_xy_p(0, 1, 2, text);

  print_U32_5x7(0, 1);
  print_U32_5x7_xy(0, 1, 2, 12);
  print_U32_5x7_P(0, 123);
  print_U32_5x7_xy_P(0, 1, 2, 4294967295u);
  print_U32_6x12(0, 0);
  print_U32_6x12_xy(0, 1, 2, 10);
  print_U32_8x16(0, 305);
  print_U32_8x16_xy(0, 1, 2, 1000000000u);
  print_U32_8x16_p(0, 9);
  print_U32_8x16_xy_p(0, 1, 2, 99);

  draw_pixel(0, 1, 2);
  delete_pixel(0, 1, 2);
  draw_line(0, 1, 2, 3, 4);
  delete_line(0, 1, 2, 3, 4);
  draw_rectangle(0, 1, 2, 3, 4);
  delete_rectangle(0, 1, 2, 3, 4);
  draw_fill_rectangle(0, 1, 2, 3, 4);
  delete_fill_rectangle(0, 1, 2, 3, 4);
  draw_circle(0, 1, 2, 3);
  delete_circle(0, 1, 2, 3);
  draw_fill_circle(0, 1, 2, 3);
  delete_fill_circle(0, 1, 2, 3);
  inversely_area(0, 1, 2, 3, 4);
  display_bmp(0, 7);
  display_bmp_block(0, 7, 1, 2, 3, 4, 5, 6);

  I2C_ACK();
  set_busy_timeout(0);
  (void)dropped_frames();
}
