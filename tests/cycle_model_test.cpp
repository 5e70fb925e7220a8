// The board's cycle model on small loops in flash: each iteration costs what
// the Cortex-M3 technical reference manual's instruction timings add up to,
// with the refill P of a taken branch (1 for an immediate target, 2 from a
// register, 3 from memory, one more for a 32-bit target that straddles two
// words) and the flash wait states W = LATENCY that a branch, or a line the
// prefetch buffer could not read in time, waits for.
#include <gtest/gtest.h>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

constexpr std::uint32_t kFlashAcr = 0x4002'2000;
constexpr std::uint32_t kPrefetch = 1u << 4;  // ACR[4]: PRFTBE

const std::string kLoops = std::string(VISTREL_FIRMWARE_DIR) + "/CycleLoops.elf";

struct Loop {
  const char* function;
  std::uint32_t r1, r2;  // operands
  std::uint32_t latency;
  bool prefetch;
  std::uint32_t cycles;  // of one iteration
  const char* sum;       // the manual's counts that make it
};

// The cycles of `count` iterations, and of the call around them.
std::uint64_t cycles_of(TestRig& rig, const Loop& loop, std::uint32_t count) {
  const std::uint64_t before = rig.board().cycles();
  rig.call(loop.function, {count, loop.r1, loop.r2});
  return rig.board().cycles() - before;
}

TEST(CycleModel, EachLoopIterationCostsWhatTheManualsTimingsAddUpTo) {
  const std::vector<Loop> loops = {
      {"loop_alu", 0, 0, 0, true, 3, "subs 1, bne 1 + P 1"},
      {"loop_alu", 0, 0, 2, true, 5, "subs 1, bne 1 + P 1 + W 2"},
      {"loop_alu", 0, 0, 2, false, 5,
       "subs 1, bne 1 + P 1 + W 2: the branch rereads the line with or without prefetch"},
      {"loop_pipelined_loads", 0, 0, 0, true, 6, "ldr 2, ldr 1 pipelined, subs 1, bne 1 + P 1"},
      {"loop_pipelined_loads", 0, 0, 2, true, 8, "ldr 2, ldr 1 pipelined, subs 1, bne 1 + P 1 + W 2"},
      {"loop_dependent_loads", 0, 0, 0, true, 7, "ldr 2, ldr 2 from the address just loaded, subs 1, bne 1 + P 1"},
      {"loop_load", 0, 0, 0, true, 5, "ldr 2, subs 1, bne 1 + P 1"},
      {"loop_store", 0, 0, 0, true, 4, "str 1, subs 1, bne 1 + P 1"},
      {"loop_multiple", 0, 0, 0, true, 13, "push 1 + N 4, pop 1 + N 4, subs 1, bne 1 + P 1"},
      {"loop_multiply", 3, 5, 0, true, 6, "mla 2, muls 1, subs 1, bne 1 + P 1"},
      {"loop_multiply", 3, 5, 2, true, 8, "mla 2, muls 1, subs 1 (4 cycles: the next line is read), bne 1 + P 1 + W 2"},
      {"loop_divide", 100, 7, 0, true, 7, "udiv 4 (a 5-bit quotient), subs 1, bne 1 + P 1"},
      {"loop_divide", 0xFFFF'FFFF, 1, 0, true, 15, "udiv 12 (a 32-bit quotient), subs 1, bne 1 + P 1"},
      {"loop_divide", 5, 10, 0, true, 5, "udiv 2 (quotient 0), subs 1, bne 1 + P 1"},
      {"loop_divide", 7, 0, 0, true, 5, "udiv 2 (by zero), subs 1, bne 1 + P 1"},
      {"loop_long_multiply", 1000, 1000, 0, true, 6, "umull 3 (16-bit operands), subs 1, bne 1 + P 1"},
      {"loop_long_multiply", 0x1'2345, 3, 0, true, 7, "umull 4 (a 17-bit operand), subs 1, bne 1 + P 1"},
      {"loop_long_multiply", 0xFFFF'FFFF, 2, 0, true, 8, "umull 5 (a 32-bit operand), subs 1, bne 1 + P 1"},
      {"loop_literal", 0, 0, 0, true, 5, "ldr literal 2, subs 1, bne 1 + P 1"},
      {"loop_literal", 0, 0, 2, true, 9, "ldr literal 2 + W 2 (a data read of flash), subs 1, bne 1 + P 1 + W 2"},
      {"loop_if_then", 0, 0, 0, true, 4, "subs 1, it 0 (folded), addne 1, bne 1 + P 1"},
      {"loop_if_then_skipped", 0, 0, 0, true, 6, "subs 1, cmp 1, it 0 (folded), addne 1 (skipped), cmp 1, bne 1 + P 1"},
      {"loop_if_then_skipped", 0, 0, 2, true, 8,
       "subs 1, cmp 1, it 0, addne 1 (skipped), cmp 1, bne 1 + P 1 + W 2: no refetch after the skipped one"},
      {"loop_unaligned_target", 0, 0, 0, true, 4, "subs.w 1, bne 1 + P 2 (the target straddles two words)"},
      {"loop_register_calls", 0, 0, 0, true, 9, "blx 1 + P 2, bx 1 + P 2, subs 1, bne 1 + P 1"},
      {"loop_register_calls", 0, 0, 2, true, 15, "blx 1 + P 2 + W 2, bx 1 + P 2 + W 2, subs 1, bne 1 + P 1 + W 2"},
      {"loop_pop_returns", 0, 0, 0, true, 12, "bl 1 + P 1, push 1 + N 1, pop 1 + N 1 + P 3, subs 1, bne 1 + P 1"},
      {"loop_wide_run", 0, 0, 0, true, 11, "8 add.w 1, subs 1, bne 1 + P 1"},
      {"loop_wide_run", 0, 0, 1, true, 12,
       "8 add.w 1, subs 1, bne 1 + P 1 + W 1: two cycles a line give the prefetch its read of 1 + W"},
      {"loop_wide_run", 0, 0, 2, true, 17,
       "8 add.w 1, subs 1, bne 1 + P 1 + W 2, and 1 for each of the 4 lines after the first that the prefetch, "
       "reading 1 + W = 3 cycles, has not brought in the 2 cycles of the line before"},
      {"loop_wide_run", 0, 0, 2, false, 21,
       "8 add.w 1, subs 1, bne 1 + P 1 + W 2, and W 2 for each of the 4 lines after the first, without prefetch"},
  };
  TestRig rig(kLoops);
  for (const Loop& loop : loops) {
    SCOPED_TRACE(testing::Message() << loop.function << " with LATENCY " << loop.latency
                                    << (loop.prefetch ? " and prefetch: " : " without prefetch: ") << loop.sum);
    rig.board().debug_write(kFlashAcr, loop.latency | (loop.prefetch ? kPrefetch : 0));
    const std::uint64_t hundred = cycles_of(rig, loop, 100), two_hundred = cycles_of(rig, loop, 200);
    EXPECT_EQ(two_hundred - hundred, 100u * loop.cycles);
  }
}

TEST(CycleModel, TheOneCycleModelCountsInstructions) {
  rig::RigOptions options;
  options.board.cycle_model = board::CycleModel::OneCycle;
  TestRig rig(kLoops, options);
  const struct {
    Loop loop;
    std::uint32_t instructions;
  } cases[] = {{{"loop_alu", 0, 0, 2, true, 0, ""}, 2},
               {{"loop_register_calls", 0, 0, 2, true, 0, ""}, 4},
               {{"loop_wide_run", 0, 0, 2, false, 0, ""}, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop.function);
    rig.board().debug_write(kFlashAcr, c.loop.latency);
    EXPECT_EQ(cycles_of(rig, c.loop, 200) - cycles_of(rig, c.loop, 100), 100u * c.instructions);
  }
}

// A division by zero that CCR.DIV_0_TRP traps does not execute: from the
// instruction before it, the core spends the exception entry's 12 cycles and
// no more, whatever the instruction before it cost.
TEST(CycleModel, ATrappedDivisionTakesOnlyTheEntryOfItsFault) {
  constexpr std::uint32_t kCcr = 0xE000'ED14;
  constexpr std::uint32_t kEntry = 12;
  TestRig rig(kLoops);
  board::Board& board = rig.board();
  board.debug_write(kCcr, board::Scb::DIV_0_TRP);
  const std::uint32_t divide = rig.board().image().symbol("loop_divide")->address & ~1u;
  const std::uint32_t back = board.pc();
  board.set_debug_register(0, 1);  // once round
  board.set_debug_register(1, 7);
  board.set_debug_register(2, 0);
  board.set_debug_register(14, back | 1u);
  board.set_debug_register(board::Board::kPcRegister, divide);
  const std::uint64_t before = board.cycles();
  board.step();
  EXPECT_NE(board.pc(), divide + 4) << "the division trapped";
  EXPECT_EQ(board.cycles() - before, kEntry);
}

}  // namespace
}  // namespace vistrel::test
