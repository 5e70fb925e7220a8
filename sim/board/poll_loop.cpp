#include "poll_loop.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "peripheral.h"

namespace vistrel::board {

PollLoop::Registers PollLoop::registers() const {
  static int ids[kRegisterCount] = {
      UC_ARM_REG_R0,      UC_ARM_REG_R1,   UC_ARM_REG_R2,      UC_ARM_REG_R3,        UC_ARM_REG_R4,
      UC_ARM_REG_R5,      UC_ARM_REG_R6,   UC_ARM_REG_R7,      UC_ARM_REG_R8,        UC_ARM_REG_R9,
      UC_ARM_REG_R10,     UC_ARM_REG_R11,  UC_ARM_REG_R12,     UC_ARM_REG_SP,        UC_ARM_REG_LR,
      UC_ARM_REG_XPSR,    UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
  Registers values{};
  std::array<void*, kRegisterCount> pointers;
  for (int i = 0; i < kRegisterCount; ++i) pointers[static_cast<std::size_t>(i)] = &values[static_cast<std::size_t>(i)];
  uc_reg_read_batch(uc_, ids, pointers.data(), kRegisterCount);
  return values;
}

std::uint64_t PollLoop::after_read(std::uint32_t pc, std::uint32_t address, std::uint32_t value, std::uint64_t cycles,
                                   std::uint64_t stores, std::uint64_t stable_until, std::uint64_t limit) {
  counter_.interrupted();
  const bool poll = stage_ != Stage::None && pc == pc_ && address == address_ && value == value_;
  if (!poll) {
    stage_ = Stage::Polled;
    pc_ = pc;
    address_ = address;
    value_ = value;
    return 0;
  }
  if (pause_ > 0) {
    --pause_;
    stage_ = Stage::Polled;
    return 0;
  }
  const std::uint64_t period = cycles - cycles_;
  cycles_ = cycles;
  const std::uint64_t stored = stores - stores_;
  stores_ = stores;
  const Registers now = registers();
  if (stage_ == Stage::Polled || now != registers_) {
    if (stage_ != Stage::Polled) not_yet();
    registers_ = now;
    stage_ = Stage::Registers;
    return 0;
  }
  // with no store executed since the last poll, RAM is as it was then
  if (stored != 0 && (stage_ == Stage::Registers || std::memcmp(ram_.data(), memory_.data(), ram_.size()) != 0)) {
    if (stage_ == Stage::Memory) not_yet();
    memory_.resize(ram_.size());
    std::memcpy(memory_.data(), ram_.data(), ram_.size());
    stage_ = Stage::Memory;
    return 0;
  }
  // a fixed point: reads at cycles + k * period answer the same while they
  // come before stable_until, and execute while they come by the limit
  if (stable_until <= cycles || limit <= cycles || period == 0) return 0;
  const std::uint64_t periods = std::min((stable_until - 1 - cycles) / period, (limit - cycles) / period);
  cycles_ += periods * period;
  period_ = period;
  backoff_ = 1;
  return periods * period;
}

std::uint64_t PollLoop::after_branch(std::uint32_t pc, std::uint64_t cycles, std::uint64_t stores,
                                     std::uint64_t limit) {
  if (stage_ != Stage::None && pc != pc_ && ++others_ <= kOtherTargets) return 0;
  others_ = 0;
  return after_read(pc, 0, 0, cycles, stores, kNeverChanges, limit);
}

void PollLoop::not_yet() {
  if (retry_ == Retry::Always) return;
  pause_ = backoff_;
  backoff_ = std::min(backoff_ * 2, kLongestPause);
}

}  // namespace vistrel::board
