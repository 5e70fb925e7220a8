#include "pin_name.h"

#include <stdexcept>

namespace vistrel::board {

namespace {

bool on_package(Pin pin) {
  switch (pin.port) {
    case 'A':
    case 'B':
      return pin.number >= 0 && pin.number <= 15;
    case 'C':
      return pin.number >= 13 && pin.number <= 15;
    case 'D':
      return pin.number == 0 || pin.number == 1;
    default:
      return false;
  }
}

}  // namespace

Pin parse_pin(const std::string& text) {
  if (text.size() < 3 || text.size() > 4 || text[0] != 'P' ||
      text.find_first_not_of("0123456789", 2) != std::string::npos || (text.size() == 4 && text[2] == '0'))
    throw std::invalid_argument("'" + text + "' is not a pin such as PA0 or PC13");
  const Pin pin{text[1], std::stoi(text.substr(2))};
  if (!on_package(pin)) throw std::invalid_argument(text + " is not a pin of the STM32F103C8's 48-pin package");
  return pin;
}

std::string pin_name(Pin pin) { return std::string("P") + pin.port + std::to_string(pin.number); }

}  // namespace vistrel::board
