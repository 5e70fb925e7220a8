// Core clock: converts executed HCLK cycles to emulated time. HCLK changes
// when the firmware reconfigures the clock tree; each change opens a new
// segment, so time stays exact across changes.
#pragma once

#include <cstdint>

#include "time.h"

namespace vistrel::board {

class Clock {
 public:
  explicit Clock(std::uint32_t hclk_hz) : hz_(hclk_hz) {}

  std::uint32_t hclk_hz() const { return hz_; }

  // Switches to a new frequency from cycle count `cycles` on.
  void set_hclk(std::uint64_t cycles, std::uint32_t hz);

  Picoseconds time_at(std::uint64_t cycles) const;
  // The first cycle count at or after time t, at the current frequency.
  std::uint64_t cycles_at(Picoseconds t) const;

 private:
  std::uint32_t hz_;
  std::uint64_t segment_cycles_ = 0;
  Picoseconds segment_time_ = 0;
};

}  // namespace vistrel::board
