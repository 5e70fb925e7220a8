#include "gpio.h"

#include <algorithm>

namespace vistrel::board {

namespace {
constexpr std::uint32_t CNF_PULL = 0x8;        // CNF[1:0] = 10 in input mode: pull-up or pull-down
constexpr std::uint32_t CNF_OPEN_DRAIN = 0x4;  // CNF[0] in an output mode
}  // namespace

GpioPort::GpioPort(char letter, PortWiring& wiring) : letter_(letter), wiring_(wiring) {}

// ---- Pin levels

bool GpioPort::output_bit(int pin) const { return ((is_alternate(pin) ? alternate_ : odr_) >> pin) & 1; }

// Whether the firmware's configuration puts a level on the pin: an output, or a pull.
bool GpioPort::presents_level(int pin) const {
  return !((debug_held_ >> pin) & 1) && (is_output(pin) || config(pin) == CNF_PULL);
}

bool GpioPort::input_level(int pin) {
  if ((debug_held_ >> pin) & 1) return (debug_levels_ >> pin) & 1;
  const std::uint32_t cnf = config(pin);
  if (is_output(pin)) {
    const bool out = output_bit(pin);
    if (!(cnf & CNF_OPEN_DRAIN) || !out) return out;
    return wiring_.driven_level(letter_, pin).value_or(true);  // let go: pulled up by what it meets
  }
  if (cnf == 0) return false;  // analog: the input buffer is off
  if (const auto driven = wiring_.driven_level(letter_, pin)) return *driven;
  return cnf == CNF_PULL && ((odr_ >> pin) & 1);  // ODR picks pull-up (1) or pull-down (0); floating reads 0
}

std::uint64_t GpioPort::input_stable_until(int pin) const {
  if ((debug_held_ >> pin) & 1) return kNeverChanges;
  const bool let_go = is_output(pin) && (config(pin) & CNF_OPEN_DRAIN) && output_bit(pin);
  if (is_output(pin) ? !let_go : is_analog(pin)) return kNeverChanges;
  return wiring_.driven_level_stable_until(letter_, pin);
}

std::uint16_t GpioPort::levels() {
  std::uint16_t value = 0;
  for (int pin = 0; pin < 16; ++pin)
    if (input_level(pin)) value |= static_cast<std::uint16_t>(1u << pin);
  return value;
}

// Tells the wiring about every pin whose presented level now differs from the
// one last published, and every pin that has just begun to present one.
// Inputs without a pull follow the outside and are not the port's to report.
void GpioPort::publish_changes() {
  for (int pin = 0; pin < 16; ++pin) {
    const auto bit = static_cast<std::uint16_t>(1u << pin);
    if (!presents_level(pin)) {
      presented_ &= static_cast<std::uint16_t>(~bit);
      continue;
    }
    const bool now = is_output(pin) ? output_bit(pin) : (odr_ & bit) != 0;
    if ((presented_ & bit) && now == ((shown_ & bit) != 0)) continue;
    presented_ |= bit;
    shown_ = static_cast<std::uint16_t>(now ? shown_ | bit : shown_ & ~bit);
    wiring_.pin_changed(letter_, pin, now);
  }
}

void GpioPort::set_debug_pins(std::uint16_t held, std::uint16_t levels) {
  debug_held_ = held;
  debug_levels_ = levels & held;
  publish_changes();
}

void GpioPort::set_alternate_level(int pin, bool level) {
  const auto bit = static_cast<std::uint16_t>(1u << pin);
  alternate_ = static_cast<std::uint16_t>(level ? alternate_ | bit : alternate_ & ~bit);
  if (is_alternate(pin)) publish_changes();
}

// ---- Registers

RegisterRead GpioPort::read(std::uint32_t offset) {
  switch (offset) {
    case CRL:
      return static_cast<std::uint32_t>(cr_);
    case CRH:
      return static_cast<std::uint32_t>(cr_ >> 32);
    case IDR:
      return levels();
    case ODR:
      return odr_;
    case BSRR:
    case BRR:
      return 0;  // write-only
    case LCKR: {
      const std::uint32_t value = lck_ | (locked_ ? LCKK : 0);
      if (key_step_ == 3) {  // the sequence's read: LCKK still 0, the lock active from now on
        locked_ = true;
        key_step_ = 0;
      }
      return value;
    }
    default:
      return std::nullopt;
  }
}

RegisterRead GpioPort::peek(std::uint32_t offset) {
  if (offset == LCKR) return lck_ | (locked_ ? LCKK : 0);
  return read(offset);
}

// The read that completes LCKR's key sequence changes what the next one shows.
std::uint64_t GpioPort::read_stable_until(std::uint32_t offset) const {
  if (offset == LCKR) return kChangesNow;
  if (offset != IDR) return kNeverChanges;
  std::uint64_t until = kNeverChanges;
  for (int pin = 0; pin < 16; ++pin) until = std::min(until, input_stable_until(pin));
  return until;
}

bool GpioPort::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CRL:
      write_config(0, value);
      break;
    case CRH:
      write_config(8, value);
      break;
    case IDR:
      return true;  // read-only
    case ODR:
      odr_ = static_cast<std::uint16_t>(value);
      break;
    case BSRR:  // BSRR[15:0] set, BSRR[31:16] reset; set wins
      odr_ = static_cast<std::uint16_t>((odr_ & ~(value >> 16)) | (value & 0xFFFF));
      break;
    case BRR:
      odr_ = static_cast<std::uint16_t>(odr_ & ~value);
      break;
    case LCKR:
      write_lock(value);
      break;
    default:
      return false;
  }
  publish_changes();
  return true;
}

// The nibbles of the eight pins from `first_pin`; those of locked pins keep
// their configuration.
void GpioPort::write_config(int first_pin, std::uint32_t value) {
  std::uint64_t keep = 0;
  if (locked_)
    for (int pin = first_pin; pin < first_pin + 8; ++pin)
      if ((lck_ >> pin) & 1) keep |= std::uint64_t{0xF} << (4 * pin);
  const std::uint64_t field = std::uint64_t{0xFFFF'FFFF} << (4 * first_pin);
  const std::uint64_t next = (cr_ & ~field) | (std::uint64_t{value} << (4 * first_pin));
  if (((next ^ cr_) & keep) != 0)
    wiring_.write_ignored(letter_, first_pin ? CRH : CRL, value, "the pins' configuration is locked by LCKR");
  cr_ = (next & ~keep) | (cr_ & keep);
}

// The lock key: LCKK written 1, 0, 1 with the same LCK[15:0], then LCKR read
// (LCKK reads 0, and 1 from then on), locks those pins' configuration until
// the next reset. A write out of sequence starts over.
void GpioPort::write_lock(std::uint32_t value) {
  if (locked_) {
    wiring_.write_ignored(letter_, LCKR, value, "LCKR is locked until the next reset");
    return;
  }
  const bool key = value & LCKK;
  const auto pins = static_cast<std::uint16_t>(value);
  const bool same_pins = pins == lck_;
  lck_ = pins;
  if (key_step_ == 1 && !key && same_pins) {
    key_step_ = 2;
  } else if (key_step_ == 2 && key && same_pins) {
    key_step_ = 3;
  } else {
    key_step_ = key ? 1 : 0;
  }
}

void GpioPort::reset() {
  cr_ = kResetCr;
  odr_ = 0;
  alternate_ = 0;
  lck_ = 0;
  key_step_ = 0;
  locked_ = false;
  publish_changes();
}

}  // namespace vistrel::board
