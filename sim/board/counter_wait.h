// Fast-forward over a loop that waits on a cycle counter:
//
//   1: LDR  Rt, [Rn, #imm]   ; the counter
//      SUBS Rt, Rt, Rs       ; the count since the start in Rs
//      CMP  Rt, Rb           ; against the bound in Rb
//      BCC  1b
//
// The loop stores nothing and changes nothing but Rt and the flags, which it
// writes before it reads them: at every read the core is the same but for
// the count, and the loop is left at the first read whose count since the
// start reaches the bound. Once two successive periods between reads have
// been the same length, the reads to come follow at that period; the skip
// goes straight to the read that leaves the loop, or as far towards it as the
// limit allows. It lands on the cycle, the count and the core that executing
// every iteration reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/engine.h"

namespace vistrel::board {

class CounterWait {
 public:
  CounterWait(const Engine& engine, const std::vector<std::uint8_t>& flash) : engine_(engine), flash_(flash) {}

  // After the read at `pc` of a counter that answered `value` at cycle
  // `cycles`: how many cycles to skip, so that a read at the cycle after the
  // skip still executes by `limit`.
  std::uint64_t after_read(std::uint32_t pc, std::uint32_t value, std::uint64_t cycles, std::uint64_t limit);
  // Any other access, or a change of the core from outside: no loop is known.
  void interrupted() { reads_ = 0; }
  // The cycles between the last two reads: one iteration of the loop.
  std::uint64_t period() const { return period_; }

 private:
  struct Loop {
    int start;  // the registers the loop compares with
    int bound;
  };
  std::optional<Loop> loop_at(std::uint32_t pc) const;
  std::uint16_t halfword(std::uint32_t address) const;
  std::uint32_t register_value(int number) const;

  const Engine& engine_;
  const std::vector<std::uint8_t>& flash_;

  int reads_ = 0;  // successive reads seen at pc_, up to 3
  std::uint32_t pc_ = 0, value_ = 0, start_ = 0, bound_ = 0;
  std::uint64_t cycles_ = 0, period_ = 0;
};

}  // namespace vistrel::board
