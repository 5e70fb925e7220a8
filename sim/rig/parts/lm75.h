// An LM75-compatible temperature sensor: a pointer register choosing one of
// four registers, the temperature (read-only), the configuration, THYST and
// TOS. Its OS output is not modelled.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rig/i2c_bus.h"

namespace vistrel::rig {

class Lm75 : public I2cTarget {
 public:
  static constexpr std::uint8_t TEMP = 0;   // D15:D7 9-bit two's complement, 0.5 degC a step
  static constexpr std::uint8_t CONF = 1;   // D0 SHUTDOWN, D1 COMP/INT, D2 OS_POL, D4:D3 fault queue
  static constexpr std::uint8_t THYST = 2;  // as TEMP, reset 75 degC
  static constexpr std::uint8_t TOS = 3;    // as TEMP, reset 80 degC

  // At 7-bit `address` (0x48-0x4F), reading `celsius` (-55 to 125).
  Lm75(std::uint8_t address, double celsius);

  bool answers(std::uint8_t address) const override { return address == address_; }
  bool select(std::uint8_t address, bool read, board::Picoseconds now) override;
  bool write(std::uint8_t byte, board::Picoseconds now) override;
  std::uint8_t read(board::Picoseconds now) override;
  void stop(board::Picoseconds) override {}

  // The temperature read from `from` on, as a scenario turns it.
  void set_celsius(double celsius, board::Picoseconds from);

  // A temperature as the registers hold it, rounded to the half degree.
  static std::uint16_t register_value(double celsius);

 private:
  std::uint16_t value(std::uint8_t pointer, board::Picoseconds now) const;

  const std::uint8_t address_;
  std::vector<std::pair<board::Picoseconds, std::uint16_t>> temperatures_;  // each from its time on
  std::uint8_t pointer_ = TEMP;
  std::uint8_t config_ = 0;
  std::uint16_t thyst_, tos_;
  int written_ = 0;  // bytes of this write so far: the pointer, then the register's
  int read_ = 0;     // bytes of this read so far
};

}  // namespace vistrel::rig
