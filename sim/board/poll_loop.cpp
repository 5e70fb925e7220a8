#include "poll_loop.h"

#include <algorithm>
#include <cstring>

#include "peripheral.h"

namespace vistrel::board {

PollLoop::Registers PollLoop::registers() const {
  static constexpr Reg kIds[kRegisterCount] = {
      Reg::R0, Reg::R1, Reg::R2,  Reg::R3,  Reg::R4,  Reg::R5, Reg::R6, Reg::R7,   Reg::R8,      Reg::R9,
      Reg::R10, Reg::R11, Reg::R12, Reg::Sp, Reg::Lr, Reg::Xpsr, Reg::Primask, Reg::Basepri, Reg::Faultmask, Reg::Control};
  Registers values{};
  engine_.read_regs(kIds, values.data(), kRegisterCount);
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
