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

  I2C_ACK();
}
