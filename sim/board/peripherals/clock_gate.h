// What a peripheral model takes from RCC: whether its clock is on, how many
// core (HCLK) cycles one cycle of its own clock lasts, and where a write it
// ignores for want of a clock is reported.
#pragma once

#include <cstdint>
#include <functional>

namespace vistrel::board {

struct ClockGate {
  std::function<bool()> on;
  std::function<std::uint64_t()> cycles_per_tick;
  std::function<void(std::uint32_t offset, std::uint32_t value)> ignored;
};

}  // namespace vistrel::board
