// The Cortex-M3 cycle model: what each instruction costs in HCLK cycles, from
// the instruction timings of the core's technical reference manual, with the
// pipeline refill of taken branches and the flash wait states that FLASH_ACR
// sets, hidden or not by the prefetch buffer. Emulated time and SysTick both
// count these cycles.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instruction_timing.h"

#include "engine/engine.h"

namespace vistrel::board {

class FlashInterface;

enum class CycleModel {
  CortexM3,  // the manual's timings, wait states and refills
  OneCycle,  // every instruction one cycle, for comparison
};

using core::Instruction;
using core::Refill;
using core::TimingClass;

// Counts the cycles of the instructions the core executes, one at a time in
// execution order. The flash is decoded once; code in RAM as it runs.
class CoreTiming {
 public:
  CoreTiming(CycleModel model, const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& ram,
             const FlashInterface& flash_interface, const Engine& engine);

  // What the next instruction's cost depends on.
  struct Pipeline {
    std::uint32_t next_pc = 0xFFFF'FFFF;  // where the last one falls through to
    Refill refill = Refill::None;         // how a branch by the last one refills
    std::uint8_t loaded = 0xFF;           // the register the last one loaded, if it was a pipelining load
    bool last_narrow = false;             // the last one was a 16-bit instruction
    bool moved_sp = false;
    std::uint32_t line = 0xFFFF'FFFF;  // the 64-bit flash line being executed
    std::uint32_t line_cycles = 0;     // cycles spent in it since it arrived
    std::uint8_t it_left = 0;          // instructions of an IT block still to come
    bool operator==(const Pipeline&) const = default;
  };

  // The cycles of the instruction at `pc`, `size` bytes long, about to
  // execute after the one last counted; the refill and wait states of a
  // branch to it are counted with it.
  std::uint32_t cycles(std::uint32_t pc, std::uint32_t size);
  // The same from `pipeline` rather than the core's, which it advances past
  // the instruction: what straight-line code will cost, worked out ahead.
  std::uint32_t cycles(Pipeline& pipeline, std::uint32_t pc, std::uint32_t size);
  // Whether the instruction last counted may have moved the stack pointer.
  bool moved_sp() const { return pipeline_.moved_sp; }
  // The core was set going at `pc` from outside: nothing before it pipelines
  // with it or branched to it.
  void restart(std::uint32_t pc);
  // Takes back the instruction last counted, which did not execute after all
  // (the debugger halted the core before it).
  void uncount() { pipeline_ = counted_from_; }
  const Pipeline& pipeline() const { return pipeline_; }
  // Instructions counted elsewhere from the pipeline as it stood have left it so.
  void set_pipeline(const Pipeline& pipeline) { pipeline_ = pipeline; }
  // The instruction at `pc` in flash: its cost does not depend on the values
  // of its operands, and it does not branch.
  bool fixed_cost(std::uint32_t pc) const;
  bool may_branch(std::uint32_t pc) const;
  std::uint32_t size_at(std::uint32_t pc) const;
  // What the wait states of a fetch depend on, as FLASH_ACR sets it.
  std::uint32_t fetch_setting() const;
  // Flash offsets [from, to) were programmed or erased: their instructions are
  // decoded anew, and the one that may start in the halfword before.
  void flash_changed(std::uint32_t from, std::uint32_t to);

 private:
  std::uint16_t flash_halfword(std::size_t at) const;  // 0 past the end
  const Instruction& instruction_at(std::uint32_t pc);
  const Instruction& flash_instruction(std::uint32_t pc) const;
  std::uint32_t operand_cycles(const Instruction& instruction) const;
  std::uint32_t fetch_cycles(Pipeline& pipeline, std::uint32_t pc, bool branched) const;
  std::uint32_t skipped_in_it_block(const Pipeline& pipeline, std::uint32_t pc);

  const CycleModel model_;
  const std::vector<std::uint8_t>& flash_;
  const std::vector<std::uint8_t>& ram_;
  const FlashInterface& flash_interface_;
  const Engine& engine_;
  std::vector<Instruction> flash_code_;  // one per halfword of flash
  Instruction ram_instruction_;

  Pipeline pipeline_;
  Pipeline counted_from_;  // before the instruction last counted
};

}  // namespace vistrel::board
