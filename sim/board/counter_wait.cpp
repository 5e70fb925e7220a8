#include "counter_wait.h"

#include <algorithm>

#include "memory_map.h"

namespace vistrel::board {

std::uint16_t CounterWait::halfword(std::uint32_t address) const {
  const std::uint32_t offset = address - memory::kFlashBase;
  if (offset + 1 >= flash_.size()) return 0;
  return static_cast<std::uint16_t>(flash_[offset] | flash_[offset + 1] << 8);
}

std::uint32_t CounterWait::register_value(int number) const {
  return engine_.reg(general_reg(static_cast<unsigned>(number)));
}

// The four 16-bit instructions from `pc`, if they are the loop.
std::optional<CounterWait::Loop> CounterWait::loop_at(std::uint32_t pc) const {
  const std::uint16_t load = halfword(pc), sub = halfword(pc + 2), cmp = halfword(pc + 4), branch = halfword(pc + 6);
  const int rt = load & 7;
  const bool is_load = (load & 0xF800) == 0x6800;                                             // LDR Rt, [Rn, #imm5]
  const bool is_sub = (sub & 0xFE00) == 0x1A00 && (sub & 7) == rt && ((sub >> 3) & 7) == rt;  // SUBS Rt, Rt, Rs
  const bool is_cmp = (cmp & 0xFFC0) == 0x4280 && (cmp & 7) == rt;                            // CMP Rt, Rb
  // BCC back to the load: the offset is from the branch's address + 4
  const bool is_branch = (branch & 0xFF00) == 0xD300 && static_cast<std::int8_t>(branch & 0xFF) == -5;
  const int start = (sub >> 6) & 7, bound = (cmp >> 3) & 7;
  if (!is_load || !is_sub || !is_cmp || !is_branch || start == rt || bound == rt) return std::nullopt;
  return Loop{start, bound};
}

std::uint64_t CounterWait::after_read(std::uint32_t pc, std::uint32_t value, std::uint64_t cycles,
                                      std::uint64_t limit) {
  const std::optional<Loop> loop = loop_at(pc);
  if (!loop) {
    reads_ = 0;
    return 0;
  }
  const std::uint32_t start = register_value(loop->start), bound = register_value(loop->bound);
  const std::uint64_t period = cycles - cycles_;
  // the same loop with the same operands, the count up by the cycles between
  const bool again = reads_ > 0 && pc == pc_ && start == start_ && bound == bound_ && value - value_ == period;
  const bool steady = again && reads_ >= 2 && period == period_;
  reads_ = again ? std::min(reads_ + 1, 3) : 1;
  pc_ = pc;
  value_ = value;
  start_ = start;
  bound_ = bound;
  cycles_ = cycles;
  period_ = period;
  const std::uint32_t elapsed = value - start;
  // a count that would wrap past the bound is left to execute
  const bool wraps = std::uint64_t{bound} + period > std::uint64_t{1} << 32;
  if (!steady || elapsed >= bound || period == 0 || wraps || limit <= cycles) return 0;
  // the read that leaves: the first whose count since the start reaches the bound
  const std::uint64_t periods = std::min((bound - elapsed + period - 1) / period, (limit - cycles) / period);
  cycles_ += periods * period;
  value_ += static_cast<std::uint32_t>(periods * period);
  return periods * period;
}

}  // namespace vistrel::board
