#include "stm32f10x_rcc.h"

extern "C" void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
  if (NewState != DISABLE)
    RCC->APB2ENR |= RCC_APB2Periph;
  else
    RCC->APB2ENR &= ~RCC_APB2Periph;
}
