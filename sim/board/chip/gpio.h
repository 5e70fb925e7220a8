// A GPIO port: per-pin configuration (CRL, CRH), input data, output data with
// its atomic set and reset registers, and the configuration lock (LCKR).
//
// Each pin's configuration nibble is CNF[1:0]:MODE[1:0]. MODE 00 is an input:
// CNF 00 analog (the input buffer is off and reads 0), 01 floating, 10 with
// the pull-up or pull-down ODR selects. Any other MODE is an output: CNF 00
// push-pull and 01 open-drain from ODR, 10 and 11 the same from the
// peripheral whose alternate function the pin carries. An open-drain output
// at 1 lets go of the pin: it shows what is driven onto it from outside, or
// else the pull-up of what it meets. IDR reads every pin as it stands. A pin
// the debug port holds (the JTAG and serial-wire pins until AFIO releases
// them) follows none of this: it shows the debug port's pull.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/peripheral.h"

namespace vistrel::board {

// What lies outside the chip on a port's pins.
class PortWiring {
 public:
  virtual ~PortWiring() = default;
  // The level the port presents on `pin` has changed, or the pin has just
  // been configured to present one: an output, or an input with its pull.
  virtual void pin_changed(char port, int pin, bool level) = 0;
  // A write to the port's register at `offset` was ignored, and why.
  virtual void write_ignored(char, std::uint32_t, std::uint32_t, const std::string&) {}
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
  static constexpr std::uint32_t LCKR = 0x18;

  static constexpr std::uint32_t LCKK = 1u << 16;  // LCKR[16]: the lock key

  GpioPort(char letter, PortWiring& wiring);

  std::string name() const override { return std::string("GPIO") + letter_; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // LCKR without the read that completes the key sequence.
  RegisterRead peek(std::uint32_t offset) override;
  // IDR follows the outside on pins that let it in, LCKR its key sequence;
  // everything else only changes when written.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  void reset() override;

  char letter() const { return letter_; }
  std::uint32_t config(int pin) const { return (cr_ >> (4 * pin)) & 0xF; }
  bool is_output(int pin) const { return (config(pin) & 0x3) != 0; }  // MODE[1:0] != 00
  // An output driven by its peripheral: CNF[1] set in an output mode.
  bool is_alternate(int pin) const { return is_output(pin) && (config(pin) & 0x8) != 0; }
  bool is_analog(int pin) const { return config(pin) == 0; }
  std::uint16_t odr() const { return odr_; }
  bool locked() const { return locked_; }

  // The level a peripheral drives on `pin`, shown there while the pin is in
  // an alternate-function output mode.
  void set_alternate_level(int pin, bool level);
  // The pin's level as its input buffer sees it (what IDR shows): what a
  // peripheral's input on the pin, a receiver or a capture, takes in.
  bool input_level(int pin);
  // The first core cycle count at which that level may change with no
  // access to the port.
  std::uint64_t input_stable_until(int pin) const;
  // The pins the debug port holds, and the levels its pulls give them.
  void set_debug_pins(std::uint16_t held, std::uint16_t levels);

 private:
  bool presents_level(int pin) const;
  bool output_bit(int pin) const;
  std::uint16_t levels();
  void publish_changes();
  void write_config(int first_pin, std::uint32_t value);
  void write_lock(std::uint32_t value);

  const char letter_;
  PortWiring& wiring_;

  static constexpr std::uint64_t kResetCr = 0x44444444'44444444;  // CRH:CRL, every pin a floating input

  std::uint64_t cr_ = kResetCr;
  std::uint16_t odr_ = 0;
  std::uint16_t alternate_ = 0;  // the levels the pins' peripherals drive
  std::uint16_t shown_ = 0;      // the levels last published
  std::uint16_t presented_ = 0;  // the pins that presented a level when last published
  std::uint16_t debug_held_ = 0;
  std::uint16_t debug_levels_ = 0;
  std::uint16_t lck_ = 0;  // LCKR[15:0]: the pins the lock holds
  int key_step_ = 0;       // steps of the key sequence so far: LCKK written 1, 0, 1, then a read locks
  bool locked_ = false;    // until the next reset
};

}  // namespace vistrel::board
