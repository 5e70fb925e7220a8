// Fast-forward over polling loops.
//
// A peripheral read is a poll when the bus access before it was a read by the
// same instruction of the same register that answered the same value. Two
// successive polls are at a fixed point when the core's registers and the
// whole of RAM are the same at both (RAM is, without comparing it, when no
// instruction that can store ran between them): between them the loop has done nothing
// but spend `period` cycles, and it will do exactly that again at every poll
// until the register answers otherwise. When the register's model can tell the
// first cycle at which that may happen, every whole period before it is
// skipped: the core is in the same state at the poll, only later, and each
// skipped read would have answered the same and changed nothing. So the skip
// lands on the same registers, the same cycle count and the same trace as
// running every iteration. A read of a counter that goes up every cycle is
// never the same twice: a loop waiting on one is skipped as CounterWait says.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "counter_wait.h"

#include "engine/engine.h"

namespace vistrel::board {

class PollLoop {
 public:
  // How soon a loop is looked at again after it was found not to be at a
  // fixed point. Polls of a register are few, and looked at each time; the
  // heads of loops that only read RAM are many: those are looked at again
  // after twice as many passes each time, so a loop that does real work
  // costs next to nothing.
  enum class Retry { Always, BackingOff };

  PollLoop(const Engine& engine, const std::vector<std::uint8_t>& ram, const std::vector<std::uint8_t>& flash,
           Retry retry = Retry::Always)
      : engine_(engine), ram_(ram), retry_(retry), counter_(engine, flash) {}

  // After the read at `pc` of `address` answered `value` at cycle `cycles`,
  // with `stores` instructions that may write memory executed so far: how
  // many cycles to skip. The skip stays short of `stable_until` (the first
  // cycle the register may change) and does not pass `limit` (the last cycle
  // at which a read may still execute).
  std::uint64_t after_read(std::uint32_t pc, std::uint32_t address, std::uint32_t value, std::uint64_t cycles,
                           std::uint64_t stores, std::uint64_t stable_until, std::uint64_t limit);
  // After a backward branch to `pc`, for a loop that reads nothing but RAM:
  // how many cycles to skip, not passing `limit`. A pass of such a loop may
  // branch back more than once (a call to a function placed below it, then
  // the branch to the loop's head): the first target met stands for the
  // loop, and the others pass by until it comes round again. The state there
  // decides every instruction until it comes back, whatever branches lie
  // between, so the fixed point holds as for a single target.
  std::uint64_t after_branch(std::uint32_t pc, std::uint64_t cycles, std::uint64_t stores, std::uint64_t limit);
  // The same after a read of a register that counts cycles.
  std::uint64_t after_counter_read(std::uint32_t pc, std::uint32_t value, std::uint64_t cycles, std::uint64_t limit) {
    stage_ = Stage::None;
    const std::uint64_t skip = counter_.after_read(pc, value, cycles, limit);
    if (skip != 0) period_ = counter_.period();
    return skip;
  }
  // The cycles of one iteration of the loop the last skip passed over.
  std::uint64_t period() const { return period_; }
  // Any other bus access: the loop, if it was one, has been left.
  void interrupted() {
    stage_ = Stage::None;
    counter_.interrupted();
  }

 private:
  enum class Stage {
    None,       // no poll seen
    Polled,     // one read seen; the next like it is a poll
    Registers,  // the registers (and the count of stores) at the last poll are kept
    Memory,     // the registers and RAM at the last poll are kept
  };
  static constexpr int kRegisterCount = 20;
  // the other targets a pass may branch back to before its first one is
  // taken for left, and the latest stands for the loop instead
  static constexpr unsigned kOtherTargets = 8;
  using Registers = std::array<std::uint32_t, kRegisterCount>;

  Registers registers() const;
  // The loop is not at a fixed point yet: what it holds now is compared next.
  void not_yet();

  const Engine& engine_;
  const std::vector<std::uint8_t>& ram_;
  const Retry retry_;
  static constexpr std::uint64_t kLongestPause = 4096;
  std::uint64_t pause_ = 0;  // passes to let go by before the next comparison
  std::uint64_t backoff_ = 1;

  Stage stage_ = Stage::None;
  std::uint32_t pc_ = 0, address_ = 0, value_ = 0;
  unsigned others_ = 0;       // backward branches elsewhere since the last at pc_
  std::uint64_t cycles_ = 0;  // of the last poll
  std::uint64_t period_ = 0;  // of the last skip
  std::uint64_t stores_ = 0;  // executed by the last poll
  Registers registers_{};
  std::vector<std::uint8_t> memory_;
  CounterWait counter_;
};

}  // namespace vistrel::board
