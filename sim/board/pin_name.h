// A pin of the chip as text, "PA0" or "PC13", both ways.
#pragma once

#include <string>

#include "board/chip/peripherals/afio.h"

namespace vistrel::board {

// "PA0": a pin of the STM32F103C8's 48-pin package (PA0-15, PB0-15, PC13-15,
// PD0-1); throws std::invalid_argument naming what is wrong.
Pin parse_pin(const std::string& text);
// "PA0" for port A, pin 0.
std::string pin_name(Pin pin);

}  // namespace vistrel::board
