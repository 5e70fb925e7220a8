/* The driver's port on the GPIO registers alone, for a project with its own
 * device support: no header and no call of ours beyond vistrel_port.h. The
 * ports' clocks are the project's to enable. */
#include "vistrel_port.h"

/* A GPIO port of the STM32F103 as the reference manual lays it out. */
struct GpioRegisters {
  volatile uint32_t CR[2]; /* CRL for pins 0-7, CRH for 8-15: 4 bits a pin, CNF[1:0] MODE[1:0] */
  volatile uint32_t IDR;
  volatile uint32_t ODR;  // cppcheck-suppress unusedStructMember ; in the layout, not written here
  volatile uint32_t BSRR; /* BSRR[15:0]: BSy sets, [31:16]: BRy resets */
  volatile uint32_t BRR;
};

static const uint32_t kGpioABase = 0x40010800u;   /* then a port every 0x400 */
static const uint32_t kOutputPushPull10MHz = 0x1; /* CNF 00, MODE 01 */
static const uint32_t kInputPull = 0x8;           /* CNF 10, MODE 00: ODR picks up or down */

static GpioRegisters *port_of(const VistrelPin *pin) {
  return reinterpret_cast<GpioRegisters *>(kGpioABase + 0x400u * (uint32_t)(pin->port - 'A'));
}

static void configure(const VistrelPin *pin, uint32_t mode) {
  GpioRegisters *port = port_of(pin);
  const uint32_t shift = 4u * (pin->pin % 8u);
  volatile uint32_t &cr = port->CR[pin->pin / 8u];
  cr = (cr & ~(0xFu << shift)) | (mode << shift);
}

extern "C" void vistrel_pins_configure(void) {
  configure(&vistrel_link.scl, kOutputPushPull10MHz);
  configure(&vistrel_link.sda, kOutputPushPull10MHz);
  port_of(&vistrel_link.busy)->BSRR = 1u << vistrel_link.busy.pin; /* ODR 1: pull-up */
  configure(&vistrel_link.busy, kInputPull);
}

extern "C" void vistrel_pin_set(const VistrelPin *pin) { port_of(pin)->BSRR = 1u << pin->pin; }

extern "C" void vistrel_pin_clear(const VistrelPin *pin) { port_of(pin)->BRR = 1u << pin->pin; }

extern "C" int vistrel_pin_read(const VistrelPin *pin) { return (port_of(pin)->IDR >> pin->pin) & 1u; }
