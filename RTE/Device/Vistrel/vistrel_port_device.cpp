/* The driver's port on our device support: the peripheral library's GPIO
 * calls, on the ports and pins of vistrel_link. */
#include "stm32f10x.h"
#include "vistrel_port.h"

static GPIO_TypeDef *port_of(const VistrelPin *pin) {
  return reinterpret_cast<GPIO_TypeDef *>(GPIOA_BASE + 0x400u * (uint32_t)(pin->port - 'A'));
}

static uint16_t mask_of(const VistrelPin *pin) { return (uint16_t)(1u << pin->pin); }

extern "C" void vistrel_pins_configure(void) {
  /* One record for all three lines: only the fields that differ change. */
  GPIO_InitTypeDef IO;
  IO.GPIO_Pin = mask_of(&vistrel_link.scl);
  IO.GPIO_Speed = GPIO_Speed_10MHz;
  IO.GPIO_Mode = GPIO_Mode_Out_PP;
  GPIO_Init(port_of(&vistrel_link.scl), &IO);
  IO.GPIO_Pin = mask_of(&vistrel_link.sda);
  GPIO_Init(port_of(&vistrel_link.sda), &IO);
  IO.GPIO_Pin = mask_of(&vistrel_link.busy);
  IO.GPIO_Mode = GPIO_Mode_IPU;
  GPIO_Init(port_of(&vistrel_link.busy), &IO);
}

extern "C" void vistrel_pin_set(const VistrelPin *pin) { GPIO_SetBits(port_of(pin), mask_of(pin)); }

extern "C" void vistrel_pin_clear(const VistrelPin *pin) { GPIO_ResetBits(port_of(pin), mask_of(pin)); }

extern "C" int vistrel_pin_read(const VistrelPin *pin) {
  return GPIO_ReadInputDataBit(port_of(pin), mask_of(pin)) == Bit_SET;
}
