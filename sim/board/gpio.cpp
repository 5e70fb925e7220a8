#include "gpio.h"

#include <algorithm>

namespace vistrel::board {

namespace {
constexpr std::uint32_t CNF_PULL = 0x8;  // CNF[1:0] = 10: input with pull-up or pull-down
}  // namespace

GpioPort::GpioPort(char letter, std::function<bool()> clock_on, PortWiring& wiring)
    : letter_(letter), clock_on_(std::move(clock_on)), wiring_(wiring) {}

bool GpioPort::level(int pin) {
  const bool odr_bit = (odr_ >> pin) & 1;
  if (is_output(pin)) return odr_bit;
  const std::uint32_t cnf = config(pin);
  if (cnf == 0) return false;  // analog: the input buffer is off
  if (const auto driven = wiring_.driven_level(letter_, pin)) return *driven;
  return cnf == CNF_PULL && odr_bit;  // ODR picks pull-up (1) or pull-down (0)
}

std::uint16_t GpioPort::levels() {
  std::uint16_t value = 0;
  for (int pin = 0; pin < 16; ++pin) value |= static_cast<std::uint16_t>(level(pin) << pin);
  return value;
}

// Tells the wiring about every output pin whose level now differs from the
// one last published; inputs follow the outside and are not the port's to
// report.
void GpioPort::publish_changes() {
  for (int pin = 0; pin < 16; ++pin) {
    if (!is_output(pin)) continue;
    const bool now = level(pin);
    if (now == ((shown_ >> pin) & 1)) continue;
    shown_ ^= static_cast<std::uint16_t>(1u << pin);
    wiring_.pin_changed(letter_, pin, now);
  }
}

std::optional<std::uint32_t> GpioPort::read(std::uint32_t offset) {
  switch (offset) {
    case CRL:
    case CRH:
    case IDR:
    case ODR:
    case BSRR:
    case BRR:
      break;
    default:
      return std::nullopt;
  }
  if (!clock_on_()) return 0;
  switch (offset) {
    case CRL:
      return static_cast<std::uint32_t>(cr_);
    case CRH:
      return static_cast<std::uint32_t>(cr_ >> 32);
    case IDR:
      return levels();
    case ODR:
      return odr_;
    default:
      return 0;  // BSRR and BRR are write-only
  }
}

std::uint64_t GpioPort::read_stable_until(std::uint32_t offset) const {
  if (offset != IDR || !clock_on_()) return kNeverChanges;
  std::uint64_t until = kNeverChanges;
  for (int pin = 0; pin < 16; ++pin)
    if (!is_output(pin) && config(pin) != 0) until = std::min(until, wiring_.driven_level_stable_until(letter_, pin));
  return until;
}

bool GpioPort::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case CRL:
    case CRH:
    case ODR:
    case BSRR:
    case BRR:
      break;
    case IDR:
      return true;  // read-only
    default:
      return false;
  }
  if (!clock_on_()) {
    wiring_.write_ignored(letter_, offset, value);
    return true;
  }
  switch (offset) {
    case CRL:
      cr_ = (cr_ & 0xFFFFFFFF'00000000) | value;
      break;
    case CRH:
      cr_ = (cr_ & 0x00000000'FFFFFFFF) | (std::uint64_t{value} << 32);
      break;
    case ODR:
      odr_ = static_cast<std::uint16_t>(value);
      break;
    case BSRR:  // BSRR[15:0] set, BSRR[31:16] reset; set wins
      odr_ = static_cast<std::uint16_t>((odr_ & ~(value >> 16)) | (value & 0xFFFF));
      break;
    case BRR:
      odr_ = static_cast<std::uint16_t>(odr_ & ~value);
      break;
  }
  publish_changes();
  return true;
}

void GpioPort::reset() {
  cr_ = kResetCr;
  odr_ = 0;
  publish_changes();
}

}  // namespace vistrel::board
