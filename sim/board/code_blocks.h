// Straight-line code counted once. From an instruction the core reaches up to
// the first that may branch, each instruction's cycles depend only on the
// pipeline state the line is entered with and on FLASH_ACR: the cycle model
// works them out once for that state, and the instruction hook then adds them
// up. An instruction whose cost depends on its operands, or that the board
// looks at itself (IT blocks, CPS and MSR, the hints, the traps), is not part
// of a line: the hook counts it on its own as the model gives it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "cycle_model.h"

namespace vistrel::board {

struct BlockStep {
  std::uint32_t pc;
  std::uint32_t cycles;
  bool store;           // may write memory
  bool after_sp_write;  // the instruction before it may have moved the stack pointer
  CoreTiming::Pipeline after;
};

struct CodeBlock {
  // As far as the first instruction's cost depends on it: after a branch,
  // outside an IT block, the kind of refill and whether SP moved alone.
  bool after_branch = false;
  CoreTiming::Pipeline entry;
  std::uint32_t fetch_setting = 0;
  std::vector<BlockStep> steps;
};

class CodeBlocks {
 public:
  // `stores` and `it_interiors` hold a flag per halfword of `flash`, as
  // thumb_stores() and it_block_interiors() make them.
  CodeBlocks(CoreTiming& timing, const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& stores,
             const std::vector<std::uint8_t>& it_interiors)
      : timing_(timing), flash_(flash), stores_(stores), it_interiors_(it_interiors) {}

  // The line from `pc` on, entered with the model's pipeline as it stands:
  // nullptr where the instruction at `pc` is counted on its own.
  const CodeBlock* from(std::uint32_t pc);
  // The flash has changed under the lines worked out.
  void clear();

 private:
  static constexpr std::size_t kLongest = 32;  // steps a line holds at the most
  bool counted_alone(std::uint32_t pc) const;
  bool entered_as(const CodeBlock& block, const CoreTiming::Pipeline& pipeline, std::uint32_t pc) const;
  void work_out(CodeBlock& block, std::uint32_t pc) const;

  CoreTiming& timing_;
  const std::vector<std::uint8_t>& flash_;
  const std::vector<std::uint8_t>& stores_;
  const std::vector<std::uint8_t>& it_interiors_;
  std::vector<CodeBlock*> index_;  // per halfword of flash: its line, &alone_, or nullptr before it is judged
  std::deque<CodeBlock> blocks_;
  CodeBlock alone_;
};

}  // namespace vistrel::board
