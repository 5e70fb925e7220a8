// What each of the chip's numbered peripherals that keep time and raise an
// interrupt (USARTn, TIMn, ADCn) is built from.
#pragma once

#include <cstdint>
#include <functional>

#include "board/exceptions.h"

namespace vistrel::board {

struct DeviceWiring {
  int number;
  int irq;
  const std::uint64_t& cycles;                 // the core's cycle count
  Exceptions& exceptions;                      // where its interrupt requests go
  std::function<std::uint64_t()> tick_cycles;  // HCLK cycles per cycle of its clock
};

}  // namespace vistrel::board
