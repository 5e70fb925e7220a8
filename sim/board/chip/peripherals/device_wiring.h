// What each of the chip's numbered peripherals that keep time and raise an
// interrupt (USARTn, TIMn, ADCn) is built from, and what the serial ones
// (USART, I2C, SPI, USB) share to drive their lines and report misuse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/system/exceptions.h"

namespace vistrel::board {

struct DeviceWiring {
  int number;
  int irq;
  const std::uint64_t& cycles;                 // the core's cycle count
  Exceptions& exceptions;                      // where its interrupt requests go
  std::function<std::uint64_t()> tick_cycles;  // HCLK cycles per cycle of its clock
};

// A write that asks for what the model does not do, or for a rate the chip
// cannot time: a firmware fault at `offset`.
using Misuse = std::function<void(std::uint32_t offset, const std::string& why)>;

// The levels a bus master puts on its clock and data lines (I2C's SCL and
// SDA, SPI's SCK and MOSI) from `cycle` on, queued until the core gets there.
struct LineEdge {
  std::uint64_t cycle;
  bool clock, data;
};

}  // namespace vistrel::board
