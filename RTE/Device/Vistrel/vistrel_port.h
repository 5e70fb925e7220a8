/*
 * What the driver needs of the chip, and nothing more: the three link pins,
 * which it sets, clears and reads, and configures once; the delays of
 * delay.h. Two implementations of the pin functions, one linked into an
 * image: vistrel_port_device.cpp through our device support's peripheral
 * library, vistrel_port_registers.cpp through the GPIO registers alone, for a
 * project that brings its own start-up, SystemInit and headers.
 *
 * Which pins the link uses is the record vistrel_link, defined by
 * vistrel_link.cpp from the build's choice. It stays in the image as it is,
 * so that a tool running the image can find the link's pins there.
 */
#ifndef __VISTREL_PORT_H__
#define __VISTREL_PORT_H__

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One pin: port 'A' to 'D', pin 0 to 15. */
typedef struct {
  uint8_t port;
  uint8_t pin;
} VistrelPin;

/* The link's pins, after the tag "VLNK". */
typedef struct {
  char tag[4];
  VistrelPin scl;
  VistrelPin sda;
  VistrelPin busy;
} VistrelLink;

extern const VistrelLink vistrel_link;

/* Clock and data push-pull outputs at 10 MHz, BUSY an input with pull-up.
 * The clocks of their ports are on before. */
void vistrel_pins_configure(void);
void vistrel_pin_set(const VistrelPin *pin);
void vistrel_pin_clear(const VistrelPin *pin);
/* 1 when the pin reads high, else 0. */
int vistrel_pin_read(const VistrelPin *pin);

#ifdef __cplusplus
}
#endif

#endif
