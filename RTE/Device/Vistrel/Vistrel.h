/*
 * Driver of the Vistrel serial graphic display module: the two-wire link with
 * its BUSY handshake, and one function per module command. Every command sends
 * exactly one frame and returns; nothing is read back.
 */
#ifndef __VISTREL_H__
#define __VISTREL_H__

#include <stdint.h>

#include "delay.h"
#include "vistrel_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Driver types: U16 is as wide as an unsigned int (32 bits), of which a
 * bitmap number sends the low 16 bits; U32 is an unsigned long, 32 bits on
 * the target and the same type wherever the header is built, so that code
 * using it formats and overloads it in a host build as on the target. */
typedef unsigned char U8;
typedef unsigned int U16;
typedef unsigned long U32;

#ifdef __cplusplus
static_assert(sizeof(U8) == 1 && sizeof(U16) == 4 && sizeof(U32) >= 4, "driver type widths");
#else
_Static_assert(sizeof(U8) == 1 && sizeof(U16) == 4 && sizeof(U32) >= 4, "driver type widths");
#endif

/* Link lines, on the pins of vistrel_link (vistrel_port.h) */
#define SCLH vistrel_pin_set(&vistrel_link.scl)
#define SCLL vistrel_pin_clear(&vistrel_link.scl)
#define SDAH vistrel_pin_set(&vistrel_link.sda)
#define SDAL vistrel_pin_clear(&vistrel_link.sda)

/* Link layer */
void BUSY(void); /* waits for BUSY low, for ever */
void I2C_Start(void);
void I2C_Send(U8 d);
void I2C_Stop(void);
void I2C_Clock(void);
void I2C_Initial(void);
void I2C_ACK(void);

/* The longest wait for BUSY low before a frame, in microseconds: a frame
 * whose BUSY stays high that long is dropped whole, nothing of it sent, and
 * counted. 0, the default, waits for ever. */
void set_busy_timeout(U32 us);
/* Frames dropped since power-on because BUSY stayed high. */
U32 dropped_frames(void);

/* Screen control */
void reset(U8 address);
void clear(U8 address);
void display_on(U8 address);
void display_off(U8 address);
void brightness(U8 address, U8 n);

/* Cursor and spacing */
void cursor(U8 address, U8 x, U8 y);
void spacing(U8 address, U8 xs, U8 ys);
void cursor_p(U8 address, U8 x, U8 y);
void x_spacing_p(U8 address, U8 xs);

/* Text: zero-terminated byte strings, sent as they stand */
void print_string_5x7(U8 address, const U8 *ptr);
void print_string_5x7_xy(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_5x7_P(U8 address, const U8 *ptr);
void print_string_5x7_xy_P(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_6x12(U8 address, const U8 *ptr);
void print_string_6x12_xy(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_8x16(U8 address, const U8 *ptr);
void print_string_8x16_xy(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_8x16_p(U8 address, const U8 *ptr);
void print_string_8x16_xy_p(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_12(U8 address, const U8 *ptr);
void print_string_12_xy(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_16(U8 address, const U8 *ptr);
void print_string_16_xy(U8 address, U8 x, U8 y, const U8 *ptr);
void print_string_16_p(U8 address, const U8 *ptr);
void print_string_16_xy_p(U8 address, U8 x, U8 y, const U8 *ptr);

/* Numbers: the decimal digits of n, as the text twin would send them */
void print_U32_5x7(U8 address, U32 n);
void print_U32_5x7_xy(U8 address, U8 x, U8 y, U32 n);
void print_U32_5x7_P(U8 address, U32 n);
void print_U32_5x7_xy_P(U8 address, U8 x, U8 y, U32 n);
void print_U32_6x12(U8 address, U32 n);
void print_U32_6x12_xy(U8 address, U8 x, U8 y, U32 n);
void print_U32_8x16(U8 address, U32 n);
void print_U32_8x16_xy(U8 address, U8 x, U8 y, U32 n);
void print_U32_8x16_p(U8 address, U32 n);
void print_U32_8x16_xy_p(U8 address, U8 x, U8 y, U32 n);

/* Drawing: corners, centres and radii are sent as given */
void draw_pixel(U8 address, U8 x, U8 y);
void delete_pixel(U8 address, U8 x, U8 y);
void draw_line(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void delete_line(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void draw_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void delete_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void draw_fill_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void delete_fill_rectangle(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);
void draw_circle(U8 address, U8 x, U8 y, U8 r);
void delete_circle(U8 address, U8 x, U8 y, U8 r);
void draw_fill_circle(U8 address, U8 x, U8 y, U8 r);
void delete_fill_circle(U8 address, U8 x, U8 y, U8 r);
void inversely_area(U8 address, U8 x1, U8 y1, U8 x2, U8 y2);

/* Stored bitmaps, numbered by the low 16 bits of n */
void display_bmp(U8 address, U16 n);
void display_bmp_block(U8 address, U16 n, U8 px, U8 py, U8 x, U8 y, U8 w, U8 h);

#ifdef __cplusplus
}
#endif

#endif
