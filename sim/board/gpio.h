// A GPIO port: per-pin configuration (CRL, CRH), input data, output data with
// its atomic set and reset registers. Each pin shows the output data bit when
// configured as an output; as an input it shows what is driven onto it from
// outside, or else its pull. A port whose clock is off reads 0 and ignores
// writes, as the silicon does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "peripheral.h"

namespace vistrel::board {

// What lies outside the chip on a port's pins.
class PortWiring {
 public:
  virtual ~PortWiring() = default;
  // The level the port presents on `pin` has changed.
  virtual void pin_changed(char port, int pin, bool level) = 0;
  // A write to the port's register at `offset` was ignored: its clock is off.
  virtual void write_ignored(char, std::uint32_t, std::uint32_t) {}
  // The level driven onto `pin` from outside, if anything drives it.
  virtual std::optional<bool> driven_level(char port, int pin) = 0;
  // The first core cycle count at which that level may change.
  virtual std::uint64_t driven_level_stable_until(char port, int pin) = 0;
};

class GpioPort : public Peripheral {
 public:
  static constexpr std::uint32_t CRL = 0x00;
  static constexpr std::uint32_t CRH = 0x04;
  static constexpr std::uint32_t IDR = 0x08;
  static constexpr std::uint32_t ODR = 0x0C;
  static constexpr std::uint32_t BSRR = 0x10;
  static constexpr std::uint32_t BRR = 0x14;

  GpioPort(char letter, std::function<bool()> clock_on, PortWiring& wiring);

  std::string name() const override { return std::string("GPIO") + letter_; }
  std::optional<std::uint32_t> read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // IDR follows the outside on input pins; everything else only changes when
  // written.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  std::uint32_t config(int pin) const { return (cr_ >> (4 * pin)) & 0xF; }
  bool is_output(int pin) const { return (config(pin) & 0x3) != 0; }  // MODE[1:0] != 00
  std::uint16_t odr() const { return odr_; }

 private:
  bool level(int pin);
  std::uint16_t levels();
  void publish_changes();

  const char letter_;
  const std::function<bool()> clock_on_;
  PortWiring& wiring_;

  static constexpr std::uint64_t kResetCr = 0x44444444'44444444;  // CRH:CRL, every pin a floating input

  std::uint64_t cr_ = kResetCr;
  std::uint16_t odr_ = 0;
  std::uint16_t shown_ = 0;  // the levels last published
};

}  // namespace vistrel::board
