#include "Vistrel.h"

/* ---- Link layer ----------------------------------------------------------
 * Clock and data are push-pull outputs, BUSY an input with pull-up, on the
 * pins of vistrel_link (by default PB11, PB10 and PB7). Idle is clock low, data high. A half-period of 50 us follows every
 * clock edge and every data change of the start and stop conditions; a data
 * bit is set up just before the clock rises, with no wait of its own. */

static const uint32_t HALF_PERIOD_US = 50;

extern "C" void BUSY(void) {
  while (vistrel_pin_read(&vistrel_link.busy)) {
  }
}

static void start_condition(void) {
  SCLH; /* clock high, data high */
  Delay_us(HALF_PERIOD_US);
  SDAL; /* data falls while the clock is high: start */
  Delay_us(HALF_PERIOD_US);
  SCLL; /* clock low, data low */
  Delay_us(HALF_PERIOD_US);
}

extern "C" void I2C_Start(void) {
  BUSY();
  start_condition();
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
  vistrel_pins_configure();
  SCLL;
  I2C_Stop();
}

/* ---- The BUSY wait before a frame: for ever, or up to a bound ------------ */

static U32 busy_timeout_us = 0; /* 0: wait for ever */
static U32 frames_dropped = 0;

static int busy_low(void) { return !vistrel_pin_read(&vistrel_link.busy); }

/* True once BUSY is low; false when it stays high for the bound. */
static bool busy_released(void) {
  if (busy_timeout_us == 0) {
    BUSY();
    return true;
  }
  return busy_low() || Delay_us_until(busy_timeout_us, busy_low);
}

extern "C" void set_busy_timeout(U32 us) { busy_timeout_us = us; }

extern "C" U32 dropped_frames(void) { return frames_dropped; }

/* ---- Frames --------------------------------------------------------------
 * A frame is the BUSY wait and start condition, the address byte, the
 * command code and its parameter bytes, then the stop condition. A
 * positioned form opens with the position prefix (0x20 or 0x29, x, y) ahead
 * of the command code in the same frame. A frame whose BUSY wait runs out is
 * dropped before its start condition: false, and nothing is sent. */

static bool open_frame(U8 address) {
  if (!busy_released()) {
    ++frames_dropped;
    return false;
  }
  start_condition();
  I2C_Send(address);
  return true;
}

/* The position prefix: the cursor command's bytes, inside the same frame. */
static void send_position(U8 prefix, U8 x, U8 y) {
  I2C_Send(prefix);
  I2C_Send(x);
  I2C_Send(y);
}

/* The bytes of the string up to its first zero, then the terminator 0x00. */
static void send_payload(const U8 *ptr) {
  while (*ptr != 0x00) I2C_Send(*ptr++);
  I2C_Send(0x00);
}

/* The decimal digits of n, most significant first and without leading zeros,
 * each sent as soon as it is known, then the terminator 0x00. */
static void send_digits(U32 n) {
  if (n == 0) {
    I2C_Send(0x30);
  } else {
    U8 t = 0; /* 1 once the first digit has gone out */
    for (U32 i = 1000000000; i != 0; i /= 10) {
      const U32 temp = n / i;
      if (t == 0 && temp != 0) {
        I2C_Send((U8)(temp % 10 + 0x30));
        t = 1;
      } else if (t == 1) {
        I2C_Send((U8)(temp % 10 + 0x30));
      }
    }
  }
  I2C_Send(0x00);
}

static void command_frame(U8 address, U8 code, const U8 *params, U8 count) {
  if (!open_frame(address)) return;
  I2C_Send(code);
  for (U8 i = 0; i < count; ++i) I2C_Send(params[i]);
  I2C_Stop();
}

/* A command with fixed parameters, sent in the order given. */
static void command(U8 address, U8 code) { command_frame(address, code, 0, 0); }
static void command(U8 address, U8 code, U8 a) { command_frame(address, code, &a, 1); }
static void command(U8 address, U8 code, U8 a, U8 b) {
  const U8 params[] = {a, b};
  command_frame(address, code, params, 2);
}
static void command(U8 address, U8 code, U8 a, U8 b, U8 c) {
  const U8 params[] = {a, b, c};
  command_frame(address, code, params, 3);
}
static void command(U8 address, U8 code, U8 a, U8 b, U8 c, U8 d) {
  const U8 params[] = {a, b, c, d};
  command_frame(address, code, params, 4);
}

static void text_frame(U8 address, U8 code, const U8 *ptr) {
  if (!open_frame(address)) return;
  I2C_Send(code);
  send_payload(ptr);
  I2C_Stop();
}

static void positioned_text_frame(U8 address, U8 prefix, U8 x, U8 y, U8 code, const U8 *ptr) {
  if (!open_frame(address)) return;
  send_position(prefix, x, y);
  I2C_Send(code);
  send_payload(ptr);
  I2C_Stop();
}

static void number_frame(U8 address, U8 code, U32 n) {
  if (!open_frame(address)) return;
  I2C_Send(code);
  send_digits(n);
  I2C_Stop();
}

static void positioned_number_frame(U8 address, U8 prefix, U8 x, U8 y, U8 code, U32 n) {
  if (!open_frame(address)) return;
  send_position(prefix, x, y);
  I2C_Send(code);
  send_digits(n);
  I2C_Stop();
}

/* ---- Screen control ------------------------------------------------------ */

extern "C" void reset(U8 address) { command(address, 0x01); }
extern "C" void clear(U8 address) { command(address, 0x10); }
extern "C" void display_on(U8 address) { command(address, 0x11); }
extern "C" void display_off(U8 address) { command(address, 0x12); }

extern "C" void brightness(U8 address, U8 n) { command(address, 0x13, n); }

/* ---- Cursor and spacing -------------------------------------------------- */

extern "C" void cursor(U8 address, U8 x, U8 y) { command(address, 0x20, x, y); }

extern "C" void spacing(U8 address, U8 xs, U8 ys) { command(address, 0x21, xs, ys); }

extern "C" void cursor_p(U8 address, U8 x, U8 y) { command(address, 0x29, x, y); }

extern "C" void x_spacing_p(U8 address, U8 xs) { command(address, 0x2A, xs); }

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

/* ---- Numbers: the frames of the text twins, for the digits of n ---------- */

extern "C" void print_U32_5x7(U8 address, U32 n) { number_frame(address, 0x24, n); }
extern "C" void print_U32_5x7_xy(U8 address, U8 x, U8 y, U32 n) {
  positioned_number_frame(address, 0x20, x, y, 0x24, n);
}
extern "C" void print_U32_5x7_P(U8 address, U32 n) { number_frame(address, 0x2D, n); }
extern "C" void print_U32_5x7_xy_P(U8 address, U8 x, U8 y, U32 n) {
  positioned_number_frame(address, 0x29, x, y, 0x2D, n);
}

extern "C" void print_U32_6x12(U8 address, U32 n) { number_frame(address, 0x25, n); }
extern "C" void print_U32_6x12_xy(U8 address, U8 x, U8 y, U32 n) {
  positioned_number_frame(address, 0x20, x, y, 0x25, n);
}

extern "C" void print_U32_8x16(U8 address, U32 n) { number_frame(address, 0x26, n); }
extern "C" void print_U32_8x16_xy(U8 address, U8 x, U8 y, U32 n) {
  positioned_number_frame(address, 0x20, x, y, 0x26, n);
}
extern "C" void print_U32_8x16_p(U8 address, U32 n) { number_frame(address, 0x2B, n); }
extern "C" void print_U32_8x16_xy_p(U8 address, U8 x, U8 y, U32 n) {
  positioned_number_frame(address, 0x29, x, y, 0x2B, n);
}

/* ---- Drawing: each delete code is its draw code + 1 ---------------------- */

extern "C" void draw_pixel(U8 address, U8 x, U8 y) { command(address, 0x30, x, y); }
extern "C" void delete_pixel(U8 address, U8 x, U8 y) { command(address, 0x31, x, y); }

extern "C" void draw_line(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x32, x1, y1, x2, y2); }
extern "C" void delete_line(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x33, x1, y1, x2, y2); }

extern "C" void draw_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x34, x1, y1, x2, y2); }
extern "C" void delete_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x35, x1, y1, x2, y2); }

extern "C" void draw_fill_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x36, x1, y1, x2, y2); }
extern "C" void delete_fill_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) {
  command(address, 0x37, x1, y1, x2, y2);
}

extern "C" void draw_circle(U8 address, U8 x, U8 y, U8 r) { command(address, 0x38, x, y, r); }
extern "C" void delete_circle(U8 address, U8 x, U8 y, U8 r) { command(address, 0x39, x, y, r); }

extern "C" void draw_fill_circle(U8 address, U8 x, U8 y, U8 r) { command(address, 0x3A, x, y, r); }
extern "C" void delete_fill_circle(U8 address, U8 x, U8 y, U8 r) { command(address, 0x3B, x, y, r); }

/* 0x3C: the one code between the drawing and bitmap codes that no other
 * command uses, so an inversion never reads as a circle. */
extern "C" void inversely_area(U8 address, U8 x1, U8 y1, U8 x2, U8 y2) { command(address, 0x3C, x1, y1, x2, y2); }

/* ---- Stored bitmaps: the low 16 bits of n, high byte first --------------- */

extern "C" void display_bmp(U8 address, U16 n) { command(address, 0x3D, (U8)(n >> 8), (U8)n); }

/* x, y go out before px, py. */
extern "C" void display_bmp_block(U8 address, U16 n, U8 px, U8 py, U8 x, U8 y, U8 w, U8 h) {
  const U8 params[] = {(U8)(n >> 8), (U8)n, x, y, px, py, w, h};
  command_frame(address, 0x3E, params, 8);
}
