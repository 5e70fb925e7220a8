#include "i2c_bus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "board/serial_source.h"

namespace vistrel::rig {

void I2cBus::attach(I2cTarget& target) {
  for (std::uint8_t address = 0; address < 0x80; ++address) {
    if (!target.answers(address)) continue;
    for (const I2cTarget* other : targets_) {
      if (!other->answers(address)) continue;
      char text[96];
      std::snprintf(text, sizeof text, "two parts answer to address 0x%02X on I2C%d", address, number_);
      throw std::invalid_argument(text);
    }
  }
  targets_.push_back(&target);
}

// The peripheral asks for the first transaction now, whether or not the
// firmware ever looks at it.
void I2cBus::attach(I2cController& controller) {
  controllers_.push_back(&controller);
  board_.i2c(number_).connect(this);
}

// The first controller's next transaction, its times in the core's cycles
// as the clock runs now.
std::optional<board::I2cTransfer> I2cBus::next_transfer() {
  std::optional<PlannedI2cTransfer> planned;
  for (I2cController* controller : controllers_) {
    auto next = controller->next();
    if (next && (!planned || next->start < planned->start)) {
      planned = std::move(next);
      current_ = controller;
    }
  }
  if (!planned) return std::nullopt;
  board::I2cTransfer transfer = planned->transfer;
  transfer.start = board_.cycles_at(planned->start);
  transfer.bit_cycles = std::max<std::uint64_t>(board_.cycles_at(planned->start + planned->bit) - transfer.start, 4);
  return transfer;
}

void I2cBus::transfer_done(const board::I2cTransferResult& result, std::uint64_t cycle) {
  const Picoseconds now = board_.time_at(cycle);
  const std::string line = current_->done(result, now) + "\n";
  for (SerialSink* sink : report_sinks_)
    for (const char c : line) sink->serial_byte(board::kI2cSource + number_ - 1, static_cast<std::uint8_t>(c), now);
}

// No part acknowledges an address nobody answers to: the master sees AF.
bool I2cBus::address(std::uint8_t address_byte, std::uint64_t cycle) {
  const auto address = static_cast<std::uint8_t>(address_byte >> 1);
  reading_ = address_byte & 1;
  selected_ = nullptr;
  for (I2cTarget* target : targets_)
    if (target->answers(address)) {
      if (target->select(address, reading_, board_.time_at(cycle))) selected_ = target;
      break;
    }
  return selected_ != nullptr;
}

bool I2cBus::write(std::uint8_t byte, std::uint64_t cycle) {
  return selected_ && !reading_ && selected_->write(byte, board_.time_at(cycle));
}

// SDA's pull-up reads 1s where no part drives it.
std::uint8_t I2cBus::read(std::uint64_t cycle) {
  return selected_ && reading_ ? selected_->read(board_.time_at(cycle)) : 0xFF;
}

void I2cBus::stop(std::uint64_t cycle) {
  for (I2cTarget* target : targets_) target->stop(board_.time_at(cycle));
  selected_ = nullptr;
}

}  // namespace vistrel::rig
