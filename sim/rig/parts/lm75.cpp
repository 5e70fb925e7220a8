#include "lm75.h"

#include <cmath>

namespace vistrel::rig {

Lm75::Lm75(std::uint8_t address, double celsius)
    : address_(address),
      temperatures_{{0, register_value(celsius)}},
      thyst_(register_value(75)),
      tos_(register_value(80)) {}

std::uint16_t Lm75::register_value(double celsius) {
  const auto halves = static_cast<std::int32_t>(std::lround(celsius * 2));
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(halves) << 7);
}

bool Lm75::select(std::uint8_t, bool, board::Picoseconds) {
  written_ = read_ = 0;
  return true;
}

// The first byte of a write sets the pointer (its two low bits); the next
// ones the register it points at, MSB first. TEMP takes none.
bool Lm75::write(std::uint8_t byte, board::Picoseconds) {
  const int index = written_++;
  if (index == 0) {
    pointer_ = byte & 3;
    return true;
  }
  switch (pointer_) {
    case CONF:
      if (index == 1) config_ = byte & 0x1F;
      break;
    case THYST:
    case TOS: {
      std::uint16_t& reg = pointer_ == THYST ? thyst_ : tos_;
      if (index == 1) reg = static_cast<std::uint16_t>((reg & 0x00FF) | byte << 8);
      if (index == 2) reg = static_cast<std::uint16_t>((reg & 0xFF00) | (byte & 0x80));
      break;
    }
    default:
      break;
  }
  return true;
}

void Lm75::set_celsius(double celsius, board::Picoseconds from) {
  // a change set for a time before a later one replaces what was set from then
  while (temperatures_.size() > 1 && temperatures_.back().first >= from) temperatures_.pop_back();
  temperatures_.emplace_back(from, register_value(celsius));
}

std::uint16_t Lm75::value(std::uint8_t pointer, board::Picoseconds now) const {
  switch (pointer) {
    case TEMP: {
      std::uint16_t temperature = temperatures_.front().second;
      for (const auto& [from, reading] : temperatures_)
        if (from <= now) temperature = reading;
      return temperature;
    }
    case CONF:
      return static_cast<std::uint16_t>(config_ << 8);
    case THYST:
      return thyst_;
    default:
      return tos_;
  }
}

// MSB then LSB of the register the pointer names, over again; CONF is one
// byte, repeated.
std::uint8_t Lm75::read(board::Picoseconds now) {
  const int index = read_++;
  const std::uint16_t reg = value(pointer_, now);
  if (pointer_ == CONF || index % 2 == 0) return static_cast<std::uint8_t>(reg >> 8);
  return static_cast<std::uint8_t>(reg);
}

}  // namespace vistrel::rig
