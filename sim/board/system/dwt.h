// DWT: the data watchpoint and trace unit. Its cycle counter CYCCNT counts
// HCLK cycles while DEMCR.TRCENA and DWT_CTRL.CYCCNTENA are both set; like
// SysTick it is derived from the executed cycle count when it is read. The
// event counters and the four comparators hold what is written; a comparator
// function that would match (watchpoints, trace) is not modelled.
#pragma once

#include <array>
#include <cstdint>

#include "board/peripheral.h"
#include "core_debug.h"

namespace vistrel::board {

class Dwt : public Peripheral {
 public:
  static constexpr std::uint32_t CTRL = 0x000;
  static constexpr std::uint32_t CYCCNT = 0x004;
  static constexpr std::uint32_t CPICNT = 0x008;
  static constexpr std::uint32_t FOLDCNT = 0x018;
  static constexpr std::uint32_t PCSR = 0x01C;
  static constexpr std::uint32_t COMP0 = 0x020;  // then MASK, FUNCTION, every 0x10
  static constexpr std::uint32_t PID4 = 0xFD0;   // identification, up to CID3 at 0xFFC

  static constexpr std::uint32_t CYCCNTENA = 1u << 0;  // CTRL[0]
  static constexpr std::uint32_t NOCYCCNT = 1u << 25;  // CTRL[25]: no cycle counter

  // `has_cycle_counter` false: a chip whose counter never counts, as on some
  // clones of the part.
  Dwt(const std::uint64_t& cycles, const CoreDebug& debug, bool has_cycle_counter)
      : cycles_(cycles), debug_(debug), has_cycle_counter_(has_cycle_counter) {}

  std::string name() const override { return "DWT"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t offset, std::uint32_t value) override;
  // The debug blocks are reset at power-on alone: a system reset leaves them as they are.
  void reset() override {}
  // CYCCNT changes every cycle while it counts, and holds while it does not.
  std::uint64_t read_stable_until(std::uint32_t offset) const override;
  bool counts_cycles(std::uint32_t offset) const override { return offset == CYCCNT && counting(); }

  bool counting() const { return has_cycle_counter_ && (ctrl_ & CYCCNTENA) && debug_.trace_enabled(); }
  // DEMCR.TRCENA has changed: the count so far is taken with its old value.
  void trace_changed() { catch_up(); }

 private:
  static constexpr int kComparators = 4;
  static constexpr int kEventCounters = (FOLDCNT - CPICNT) / 4 + 1;  // CPI, EXC, SLEEP, LSU, FOLD
  // CTRL[31:28]: NUMCOMP, four comparators; the other identification bits 0
  static constexpr std::uint32_t kCtrlReset = 4u << 28;
  // CTRL[22:16]: the event and trace enables, [12:0]: PCSAMPLENA .. CYCCNTENA
  static constexpr std::uint32_t kCtrlBits = 0x007F'1FFF;
  static constexpr std::uint32_t kMaskBits = 0x1F;  // MASK[4:0]
  // FUNCTION[9:8]: DATAVSIZE, [7]: CYCMATCH, [5]: EMITRANGE, [3:0]: FUNCTION
  static constexpr std::uint32_t kFunctionBits = 0x3AF;
  static constexpr std::uint32_t kFunctionMatch = 0xF;  // FUNCTION[3:0], 0: disabled

  struct Comparator {
    std::uint32_t comp = 0, mask = 0, function = 0;
  };

  // CYCCNT now: the count at the last look, plus the cycles since while it counts.
  std::uint32_t cycle_count() const;
  void catch_up();

  const std::uint64_t& cycles_;
  const CoreDebug& debug_;
  const bool has_cycle_counter_;
  std::uint32_t ctrl_ = 0;
  std::uint32_t count_ = 0;  // CYCCNT at count_cycle_
  std::uint64_t count_cycle_ = 0;
  bool was_counting_ = false;  // between count_cycle_ and now
  std::array<std::uint8_t, kEventCounters> events_{};
  std::array<Comparator, kComparators> comparators_{};
};

}  // namespace vistrel::board
