// Sees where the core spends its cycles: each instruction it counts, each
// exception entry and return, and the cycles that pass without an
// instruction. Every cycle of the run reaches it through exactly one of
// these. The board calls none of them while no observer is set.
#pragma once

#include <cstdint>

namespace vistrel::board {

class ExecutionObserver {
 public:
  virtual ~ExecutionObserver() = default;
  // The instruction at `pc` executes and costs `cycles`.
  virtual void retired(std::uint32_t pc, std::uint32_t cycles) = 0;
  // A fast-forward over a loop: the instructions of the last `period` cycles
  // run `times` times more, as an exact board (BoardOptions::exact) would
  // execute them.
  virtual void repeated(std::uint64_t period, std::uint64_t times) = 0;
  // The core waits at `pc` for `cycles`: asleep in WFI or WFE, stalled on a
  // flash operation, or idle in its last loop.
  virtual void waited(std::uint32_t pc, std::uint64_t cycles) = 0;
  // Exception `number` is taken, the entry (or tail-chain) costing `cycles`,
  // with the frame it returns through stacked at `frame`.
  virtual void exception_entered(int number, std::uint32_t cycles, std::uint32_t frame) = 0;
  // Its handler returns, the exit costing `cycles` (0 when it tail-chains),
  // through the frame at `frame`: another than the one stacked for it when
  // the handler switched stacks, as a task switcher does.
  virtual void exception_returned(int number, std::uint32_t cycles, std::uint32_t frame) = 0;
  // The stack pointer moved to `sp`, on the process stack or the main one.
  virtual void stack_moved(std::uint32_t sp, bool process_stack) = 0;
  // The core was reset: it starts again from the reset vector.
  virtual void reset() = 0;
};

}  // namespace vistrel::board
