#include "Vistrel.h"

/* ---- Link layer ----------------------------------------------------------
 * Clock PB11 and data PB10 are push-pull outputs, BUSY PB7 an input with
 * pull-up. Idle is clock low, data high. A half-period of 50 us follows every
 * clock edge and every data change of the start and stop conditions; a data
 * bit is set up just before the clock rises, with no wait of its own. */

static const uint32_t HALF_PERIOD_US = 50;

extern "C" void BUSY(void) {
  while (GPIO_ReadInputDataBit(BUSYGPIO, BUSYPIN) == Bit_SET) {
  }
}

extern "C" void I2C_Start(void) {
  BUSY();
  SCLH; /* clock high, data high */
  Delay_us(HALF_PERIOD_US);
  SDAL; /* data falls while the clock is high: start */
  Delay_us(HALF_PERIOD_US);
  SCLL; /* clock low, data low */
  Delay_us(HALF_PERIOD_US);
}

extern "C" void I2C_Clock(void) {
  SCLH;
  Delay_us(HALF_PERIOD_US);
  SCLL;
  Delay_us(HALF_PERIOD_US);
}

extern "C" void I2C_Send(U8 d) {
  for (U8 bit = 0x80; bit != 0; bit >>= 1) {
    /* clock low: the bit is set up, then clocked at once */
    if (d & bit)
      SDAH;
    else
      SDAL;
    I2C_Clock();
  }
  /* ninth clock: data stays at bit 0, nothing is read */
  I2C_Clock();
}

extern "C" void I2C_Stop(void) {
  SDAL; /* clock low, data low */
  Delay_us(HALF_PERIOD_US);
  SCLH;
  Delay_us(HALF_PERIOD_US);
  SDAH; /* data rises while the clock is high: stop */
  Delay_us(HALF_PERIOD_US);
  SCLL; /* clock low, data high: idle */
  Delay_us(HALF_PERIOD_US);
}

extern "C" void I2C_ACK(void) {
  SDAL;
  I2C_Clock();
  SDAH;
}

extern "C" void I2C_Initial(void) {
  /* One record for all three lines: only the fields that differ change. */
  GPIO_InitTypeDef IO;
  IO.GPIO_Pin = SCLPIN;
  IO.GPIO_Speed = GPIO_Speed_10MHz;
  IO.GPIO_Mode = GPIO_Mode_Out_PP;
  GPIO_Init(SCLGPIO, &IO);
  IO.GPIO_Pin = SDAPIN;
  GPIO_Init(SDAGPIO, &IO);
  IO.GPIO_Pin = BUSYPIN;
  IO.GPIO_Mode = GPIO_Mode_IPU;
  GPIO_Init(BUSYGPIO, &IO);
  SCLL;
  I2C_Stop();
}

/* ---- Frames --------------------------------------------------------------
 * A frame is the BUSY wait and start condition, the address byte, the
 * command code and its parameter bytes, then the stop condition. A
 * positioned form opens with the position prefix (0x20 or 0x29, x, y) ahead
 * of the command code in the same frame. */

/* The bytes of the string up to its first zero, then the terminator 0x00. */
static void send_payload(const U8 *ptr) {
  while (*ptr != 0x00) I2C_Send(*ptr++);
  I2C_Send(0x00);
}

static void send_params(const U8 *params, U8 count) {
  for (U8 i = 0; i < count; ++i) I2C_Send(params[i]);
}

static void command_frame(U8 address, U8 code, const U8 *params, U8 count) {
  I2C_Start();
  I2C_Send(address);
  I2C_Send(code);
  send_params(params, count);
  I2C_Stop();
}

static void text_frame(U8 address, U8 code, const U8 *ptr) {
  I2C_Start();
  I2C_Send(address);
  I2C_Send(code);
  send_payload(ptr);
  I2C_Stop();
}

static void positioned_text_frame(U8 address, U8 prefix, U8 x, U8 y, U8 code, const U8 *ptr) {
  I2C_Start();
  I2C_Send(address);
  I2C_Send(prefix);
  I2C_Send(x);
  I2C_Send(y);
  I2C_Send(code);
  send_payload(ptr);
  I2C_Stop();
}

/* ---- Screen control ------------------------------------------------------ */

extern "C" void reset(U8 address) { command_frame(address, 0x01, 0, 0); }
extern "C" void clear(U8 address) { command_frame(address, 0x10, 0, 0); }
extern "C" void display_on(U8 address) { command_frame(address, 0x11, 0, 0); }
extern "C" void display_off(U8 address) { command_frame(address, 0x12, 0, 0); }

extern "C" void brightness(U8 address, U8 n) { command_frame(address, 0x13, &n, 1); }

/* ---- Cursor and spacing -------------------------------------------------- */

extern "C" void cursor(U8 address, U8 x, U8 y) {
  const U8 params[] = {x, y};
  command_frame(address, 0x20, params, 2);
}

extern "C" void spacing(U8 address, U8 xs, U8 ys) {
  const U8 params[] = {xs, ys};
  command_frame(address, 0x21, params, 2);
}

extern "C" void cursor_p(U8 address, U8 x, U8 y) {
  const U8 params[] = {x, y};
  command_frame(address, 0x29, params, 2);
}

extern "C" void x_spacing_p(U8 address, U8 xs) { command_frame(address, 0x2A, &xs, 1); }

/* ---- Text ---------------------------------------------------------------- */

extern "C" void print_string_5x7(U8 address, const U8 *ptr) { text_frame(address, 0x24, ptr); }
extern "C" void print_string_5x7_xy(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x20, x, y, 0x24, ptr);
}
extern "C" void print_string_5x7_P(U8 address, const U8 *ptr) { text_frame(address, 0x2D, ptr); }
extern "C" void print_string_5x7_xy_P(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x29, x, y, 0x2D, ptr);
}

extern "C" void print_string_6x12(U8 address, const U8 *ptr) { text_frame(address, 0x25, ptr); }
extern "C" void print_string_6x12_xy(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x20, x, y, 0x25, ptr);
}

extern "C" void print_string_8x16(U8 address, const U8 *ptr) { text_frame(address, 0x26, ptr); }
extern "C" void print_string_8x16_xy(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x20, x, y, 0x26, ptr);
}
extern "C" void print_string_8x16_p(U8 address, const U8 *ptr) { text_frame(address, 0x2B, ptr); }
extern "C" void print_string_8x16_xy_p(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x29, x, y, 0x2B, ptr);
}

extern "C" void print_string_12(U8 address, const U8 *ptr) { text_frame(address, 0x27, ptr); }
extern "C" void print_string_12_xy(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x20, x, y, 0x27, ptr);
}

extern "C" void print_string_16(U8 address, const U8 *ptr) { text_frame(address, 0x28, ptr); }
extern "C" void print_string_16_xy(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x20, x, y, 0x28, ptr);
}
extern "C" void print_string_16_p(U8 address, const U8 *ptr) { text_frame(address, 0x2C, ptr); }
extern "C" void print_string_16_xy_p(U8 address, U8 x, U8 y, const U8 *ptr) {
  positioned_text_frame(address, 0x29, x, y, 0x2C, ptr);
}
