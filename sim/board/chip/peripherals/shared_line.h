// An interrupt line two peripherals share, as USB and CAN share
// USB_LP_CAN1_RX0 and USB_HP_CAN1_TX, and ADC1 and ADC2 share ADC1_2: each
// sets its own request, and the line is high while either is.
#pragma once

#include <array>
#include <cstddef>

#include "board/system/exceptions.h"

namespace vistrel::board {

class SharedLine {
 public:
  // Which of the two sets a request, named for each pair.
  enum User : std::size_t { kUsb = 0, kCan = 1, kAdc1 = 0, kAdc2 = 1 };

  SharedLine(Exceptions& exceptions, int irq) : exceptions_(exceptions), irq_(irq) {}

  void set(User user, bool level) {
    levels_[user] = level;
    exceptions_.set_line(irq_, levels_[0] || levels_[1]);
  }

 private:
  Exceptions& exceptions_;
  const int irq_;
  std::array<bool, 2> levels_{};
};

}  // namespace vistrel::board
