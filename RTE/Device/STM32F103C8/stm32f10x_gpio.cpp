#include "stm32f10x_gpio.h"

namespace {

constexpr uint32_t kModeOutput = 0x10; /* mode bit 4: an output mode */
constexpr uint32_t kNibbleBits = 0x0F;

/* Writes the configuration nibble of every pin in pins[7:0] of one half of
 * the port (CRL for pins 0-7, CRH for pins 8-15). */
void configure_half(__IO uint32_t &cr, uint32_t pins, uint32_t nibble) {
  if (pins == 0) return;
  uint32_t value = cr;
  for (uint32_t pin = 0; pin < 8; ++pin) {
    if (pins & (1u << pin)) {
      value &= ~(kNibbleBits << (pin * 4));
      value |= nibble << (pin * 4);
    }
  }
  cr = value;
}

}  // namespace

extern "C" void GPIO_Init(GPIO_TypeDef *GPIOx, GPIO_InitTypeDef *GPIO_InitStruct) {
  const uint32_t mode = GPIO_InitStruct->GPIO_Mode;
  const uint32_t pins = GPIO_InitStruct->GPIO_Pin;

  /* CNF[1:0] MODE[1:0]: the speed is the MODE field of an output only */
  uint32_t nibble = mode & kNibbleBits;
  if (mode & kModeOutput) nibble |= GPIO_InitStruct->GPIO_Speed;

  configure_half(GPIOx->CRL, pins & 0xFF, nibble);
  configure_half(GPIOx->CRH, pins >> 8, nibble);

  /* An input with pull: ODR picks the direction of the pull */
  if (mode == GPIO_Mode_IPU) GPIOx->BSRR = pins;
  if (mode == GPIO_Mode_IPD) GPIOx->BRR = pins;
}

extern "C" void GPIO_SetBits(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin) { GPIOx->BSRR = GPIO_Pin; }

extern "C" void GPIO_ResetBits(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin) { GPIOx->BRR = GPIO_Pin; }

extern "C" uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin) {
  return (GPIOx->IDR & GPIO_Pin) ? (uint8_t)Bit_SET : (uint8_t)Bit_RESET;
}
