// The core's exceptions as firmware meets them: interrupts pended by SysTick
// and by software, preemption and tail-chaining, a task switcher on PSP, SVC,
// faults with their status bits, lock-up, sleep and reset. Each image runs on
// the board in both modes and is judged by what it sends on the link and
// writes to its pins.
#include "board/system/exceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::millis;
namespace exception = board::exception;

// Writes to GPIOA's BSRR: the times PA0 changes.
struct PinWrites : board::BusObserver {
  std::vector<Picoseconds> times;
  void bus_access(const board::BusAccess& access) override {
    if (access.write && access.address == board::Board::gpio_register('A', board::GpioPort::BSRR))
      times.push_back(access.time);
  }
};

struct Outcome {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::vector<link::Frame> frames;
  std::vector<Picoseconds> pin_writes;
  std::string fault;
  std::vector<std::uint32_t> fault_records;  // the FAULTS image's records, four words each
};

Outcome run_image(const std::string& name, bool exact) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  module::Module module(test_fonts(), {}, &rig.busy());
  Recording recording;
  PinWrites pins;
  rig.add_frame_sink(recording);
  rig.add_frame_sink(module);
  rig.board().set_bus_observer(&pins);
  Outcome result;
  result.end = rig.run(millis(3'000), millis(2'000));
  rig.finish();
  result.frames = recording.frames;
  result.pin_writes = pins.times;
  result.fault = first_fault(rig.board());
  result.fault_records = symbol_words(elf, rig.board(), "faults");
  return result;
}

// One run of each image in each mode, for every test of this process that
// looks at it.
const Outcome& run(const std::string& name, bool exact) {
  static std::map<std::pair<std::string, bool>, Outcome> runs;
  const auto key = std::make_pair(name, exact);
  const auto done = runs.find(key);
  return done != runs.end() ? done->second : runs.emplace(key, run_image(name, exact)).first->second;
}

Bytes text_frame(const std::string& text) {
  std::string bytes = std::string("\x00\x24", 2) + text;  // print_string_5x7 to module 0
  return Bytes(bytes.begin(), bytes.end() + 1);           // and the terminator
}

struct Scenario {
  const char* image;
  std::vector<Bytes> frames;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.image; }

class ExceptionImages : public testing::TestWithParam<Scenario> {};

// What each image reports, the same to the picosecond in both modes.
TEST_P(ExceptionImages, ReportWhatTheirHandlersDidTheSameInBothModes) {
  const Outcome& fast = run(GetParam().image, false);
  const Outcome& exact = run(GetParam().image, true);
  EXPECT_EQ(fast.end, rig::RunEnd::Idle) << fast.fault;
  ASSERT_EQ(fast.frames.size(), GetParam().frames.size());
  for (std::size_t i = 0; i < fast.frames.size(); ++i) EXPECT_EQ(fast.frames[i].bytes, GetParam().frames[i]);
  EXPECT_EQ(exact.end, fast.end);
  ASSERT_EQ(exact.frames.size(), fast.frames.size());
  for (std::size_t i = 0; i < fast.frames.size(); ++i) {
    EXPECT_EQ(exact.frames[i].start, fast.frames[i].start);
    EXPECT_EQ(exact.frames[i].end, fast.frames[i].end);
  }
  EXPECT_EQ(exact.pin_writes, fast.pin_writes);
}

INSTANTIATE_TEST_SUITE_P(Exceptions, ExceptionImages,
                         testing::Values(
                             // 6 delays of 10 ticks asleep in WFI, then 5 ticks in a loop that only reads
                             Scenario{"Exceptions_tick", {{0x00, 0x24, '6', '5', 0x00}}},
                             // A; B preempts it; D (A's priority) and C (lower) are tail-chained
                             // after it; BASEPRI holds D back and PRIMASK holds B back until cleared
                             Scenario{"Exceptions_nested", {text_frame("AB+baDdCcmpDdqBbm")}},
                             // the task each tick interrupted, then the task's stack: PSP
                             Scenario{"Exceptions_switch", {text_frame("0101010p")}},
                             Scenario{"Exceptions_svc", {{0x00, 0x24, '4', '2', 0x00}}},  // (20 + 1) * 2
                             // WFI under PRIMASK wakes untaken; SLEEPONEXIT to the sixth tick; SEV
                             // then WFE goes on; WFE sleeps to the seventh
                             Scenario{"Exceptions_sleep", {text_frame("w1667")}},
                             Scenario{"Exceptions_faults", {text_frame("7")}},
                             // SYSRESETREQ restarts the image, RAM kept
                             Scenario{"Exceptions_reset", {{0x00, 0x13, 0x01}, {0x00, 0x13, 0x02}, {0x00, 0x13, 0x03}}},
                             // the vector table moved to RAM, its SysTick handler and a WFI delay running from RAM
                             Scenario{"Exceptions_ram", {{0x00, 0x24, '3', '0', 0x00}}}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.image).substr(11);
                         });

// The toggle's IT block skips one instruction or the other, whose fetch
// differs by a cycle: high and low alternate around the tick by that cycle.
TEST(Exceptions, ATickDelayAsleepInWfiEndsOnTheTickEveryTime) {
  const Outcome& fast = run("Exceptions_tick", false);
  ASSERT_EQ(fast.pin_writes.size(), 7u);
  constexpr Picoseconds kCycle = 13'889;  // at 72 MHz, rounded
  for (std::size_t i = 1; i < 6; ++i) {
    const Picoseconds spacing = fast.pin_writes[i] - fast.pin_writes[i - 1];
    EXPECT_LE(spacing > millis(10) ? spacing - millis(10) : millis(10) - spacing, kCycle) << i;
  }
  EXPECT_EQ(fast.pin_writes[5] - fast.pin_writes[1], millis(40));
  // the loop that reads the count sees it a few cycles sooner than a wake from WFI
  EXPECT_NEAR(static_cast<double>(fast.pin_writes[6] - fast.pin_writes[5]), static_cast<double>(millis(5)),
              static_cast<double>(board::micros(1)));
}

// Code copied to RAM sleeps in WFI as code in flash does: with nothing to
// wake it the core is idle on the WFI, not on the branch after it.
TEST(Exceptions, AWfiRunFromRamPutsTheCoreToSleep) {
  TestRig rig;
  const std::uint32_t code = rig.place({0x30, 0xBF, 0xFE, 0xE7});  // wfi; b .
  EXPECT_EQ(rig.board().call(code | 1u, {}, rig.board().now() + millis(1)), board::StopReason::Idle);
  EXPECT_EQ(rig.board().pc(), code);
}

// An interrupt pending behind a mask that the code at hand cannot lift
// changes nothing for the idle rule: a branch to itself there is idle, and
// so is a WFI it would not wake (a disabled interrupt, one BASEPRI holds
// back); one that PRIMASK alone holds back wakes WFI, which goes on past it
// without taking it, to the branch after. The same whether the interrupt
// was pended before the mask was set or after.
TEST(Exceptions, AnInterruptPendingBehindAMaskLeavesTheIdleRuleAsItIs) {
  const Bytes cpsid_i = {0x72, 0xB6}, wfi = {0x30, 0xBF}, branch_to_itself = {0xFE, 0xE7};
  const Bytes set_basepri_0x80 = {0x80, 0x20, 0x80, 0xF3, 0x11, 0x88};  // movs r0, #0x80; msr basepri, r0
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes code;
    for (const Bytes& part : parts) code.insert(code.end(), part.begin(), part.end());
    return code;
  };
  struct Case {
    const char* what;
    Bytes mask;  // run before the interrupt is pended, then bx lr
    bool enabled;
    Bytes code;  // run after it
    std::uint32_t idle_at;
  };
  const std::vector<Case> cases = {
      {"a branch to itself behind PRIMASK", cpsid_i, true, branch_to_itself, 0},
      {"PRIMASK set after the interrupt pended", {}, true, join({cpsid_i, branch_to_itself}), 2},
      {"WFI behind PRIMASK goes on to the branch", cpsid_i, true, join({wfi, branch_to_itself}), 2},
      {"WFI with the interrupt disabled sleeps", {}, false, join({wfi, branch_to_itself}), 0},
      {"WFI behind BASEPRI sleeps", set_basepri_0x80, true, join({wfi, branch_to_itself}), 0},
  };
  constexpr std::uint32_t kIser0 = 0xE000'E100, kIspr0 = 0xE000'E200, kIpr = 0xE000'E400, kIrq = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRig rig;
    board::Board& b = rig.board();
    if (!c.mask.empty()) {
      const std::uint32_t mask = rig.place(join({c.mask, {0x70, 0x47}}));
      ASSERT_EQ(b.call(mask | 1u, {}, b.now() + millis(1)), board::StopReason::Returned);
    }
    b.debug_write(kIpr + kIrq / 4 * 4, 0x80u << (8 * (kIrq % 4)));
    if (c.enabled) b.debug_write(kIser0, 1u << kIrq);
    b.debug_write(kIspr0, 1u << kIrq);
    const std::uint32_t code = rig.place(c.code);
    EXPECT_EQ(b.call(code | 1u, {}, b.now() + millis(10)), board::StopReason::Idle);
    EXPECT_EQ(b.pc(), code + c.idle_at);
    EXPECT_TRUE(b.exceptions().pending(exception::kFirstExternal + kIrq));  // never taken
  }
}

// Exception number, CFSR, HFSR and BFAR as each fault's handler saw them.
TEST(Exceptions, EachFaultReachesItsHandlerWithItsStatusBits) {
  const Outcome& fast = run("Exceptions_faults", false);
  struct Record {
    const char* fault;
    std::uint32_t exception, cfsr, hfsr, bfar;
  };
  const std::vector<Record> expected = {
      {"UDF with UsageFault disabled", exception::kHardFault, 1u << 16, 1u << 30, 0},
      {"UDF", exception::kUsageFault, 1u << 16, 0, 0},
      {"read of unmapped memory", exception::kBusFault, 1u << 9 | 1u << 15, 0, 0x6000'0000},
      {"UDIV by 0 with DIV_0_TRP", exception::kUsageFault, 1u << 25, 0, 0x6000'0000},
      {"unaligned LDR with UNALIGN_TRP", exception::kUsageFault, 1u << 24, 0, 0x6000'0000},
      {"BKPT with no debugger", exception::kHardFault, 0, 1u << 31, 0x6000'0000},
      {"unprivileged read of CFSR", exception::kBusFault, 1u << 9 | 1u << 15, 0, 0xE000'ED28},
  };
  ASSERT_GE(fast.fault_records.size(), 4 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].fault);
    EXPECT_EQ(fast.fault_records[4 * i], expected[i].exception);
    EXPECT_EQ(fast.fault_records[4 * i + 1], expected[i].cfsr);
    EXPECT_EQ(fast.fault_records[4 * i + 2], expected[i].hfsr);
    EXPECT_EQ(fast.fault_records[4 * i + 3], expected[i].bfar);
  }
}

TEST(Exceptions, AFaultInsideHardFaultLocksTheCoreUp) {
  const Outcome& fast = run("Exceptions_lockup", false);
  EXPECT_EQ(fast.end, rig::RunEnd::Fault);
  EXPECT_NE(fast.fault.find("in HardFault_Handler: the core locks up: a fault (UNDEFINSTR) in the handler of "
                            "HardFault"),
            std::string::npos)
      << fast.fault;
}

// The architecture's priority rules, on the exception state alone.
TEST(ExceptionState, PreemptsByGroupPriorityAndOrdersPendingBySubpriorityThenNumber) {
  struct Case {
    const char* name;
    std::uint32_t prigroup;
    std::vector<std::pair<int, std::uint8_t>> pending;  // exception, priority field
    int active;                                         // 0: thread mode
    board::PriorityMasks masks;
    std::optional<int> preempting;
    std::uint8_t active_priority = 0x80;
  };
  const int irq0 = exception::kFirstExternal, irq1 = irq0 + 1;
  const std::vector<Case> cases = {
      {"a higher priority preempts", 0, {{irq0, 0x40}}, irq1, {}, irq0},
      {"an equal one waits", 0, {{irq0, 0x80}}, irq1, {}, std::nullopt},
      {"the lower field first", 0, {{irq1, 0x40}, {irq0, 0x80}}, 0, {}, irq1},
      {"equal fields: the lower number", 0, {{irq1, 0x40}, {irq0, 0x40}}, 0, {}, irq0},
      {"PRIGROUP 6: 0x40 and 0x80 differ in group", 6, {{irq0, 0x40}}, irq1, {}, irq0},
      {"PRIGROUP 6: 0x80 and 0xC0 share a group", 6, {{irq0, 0x80}}, irq1, {}, std::nullopt, 0xC0},
      {"PRIGROUP 5: 0x80 preempts 0xC0", 5, {{irq0, 0x80}}, irq1, {}, irq0, 0xC0},
      {"PRIGROUP 4: 0xC0 and 0xD0 share a group", 4, {{irq0, 0xC0}}, irq1, {}, std::nullopt, 0xD0},
      {"PRIGROUP 3: 0xC0 preempts 0xD0", 3, {{irq0, 0xC0}}, irq1, {}, irq0, 0xD0},
      {"PRIGROUP 6: the subpriority orders a group", 6, {{irq0, 0xC0}, {irq1, 0x80}}, 0, {}, irq1},
      {"BASEPRI holds back its level", 0, {{irq0, 0x80}}, 0, {false, false, 0x80}, std::nullopt},
      {"BASEPRI lets a higher one through", 0, {{irq0, 0x70}}, 0, {false, false, 0x80}, irq0},
      {"PRIMASK holds back all but faults",
       0,
       {{irq0, 0x00}, {exception::kNmi, 0}},
       0,
       {true, false, 0},
       exception::kNmi},
      {"FAULTMASK holds back HardFault", 0, {{exception::kHardFault, 0}}, 0, {false, true, 0}, std::nullopt},
      {"a disabled interrupt is not taken", 0, {{irq0 + 5, 0x00}}, 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board::Exceptions state;
    state.set_prigroup(c.prigroup);
    state.set_enabled(irq0, true);
    state.set_enabled(irq1, true);
    state.set_priority_field(irq1, c.active_priority);
    for (const auto& [number, priority] : c.pending) {
      state.set_priority_field(number, priority);
      state.set_pending(number);
    }
    if (c.active != 0) state.set_active(c.active, true);
    EXPECT_EQ(state.preempting(c.masks), c.preempting);
  }
}

// The cases image, brought up and idle, for the test to call case by case.
std::unique_ptr<TestRig> cases() { return std::make_unique<TestRig>(test_image("Exceptions_cases")); }

std::uint32_t seen(TestRig& rig, unsigned index) {
  const auto symbol = rig.board().image().symbol("seen");
  return rig.board().read_word(symbol->address + 4 * index);
}

// An interrupt pended inside a running one preempts it only when its group
// priority, the bits above PRIGROUP's, is higher: at each grouping one pair
// that differs in the group's lowest bit and one that differs just below it.
TEST(ExceptionCases, APendedInterruptPreemptsByGroupAtEveryPrigroup) {
  struct Case {
    std::uint32_t prigroup, running, pending;
    bool preempts;
  };
  const std::vector<Case> table = {
      // 0-3: all four implemented bits are the group
      {0, 0xF0, 0xE0, true},
      {0, 0xF0, 0xF0, false},
      {1, 0xF0, 0xE0, true},
      {2, 0xF0, 0xE0, true},
      {3, 0xF0, 0xE0, true},
      {3, 0xE0, 0xF0, false},
      // 4: group [7:5], subpriority [4]
      {4, 0xF0, 0xE0, false},
      {4, 0xF0, 0xD0, true},
      // 5: group [7:6]
      {5, 0xF0, 0xD0, false},
      {5, 0xF0, 0xB0, true},
      // 6: group [7]
      {6, 0xC0, 0x80, false},
      {6, 0xF0, 0x70, true},
      // 7: no group bit: nothing preempts
      {7, 0xF0, 0x00, false},
  };
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << "PRIGROUP " << c.prigroup << ": " << std::hex << c.pending << " pended in "
                                    << c.running);
    rig.call("preempts", {c.prigroup, c.running, c.pending});
    EXPECT_EQ(rig.board().returned_value(), c.preempts ? 1u : 0u);
  }
}

// USART1's TXE request stays high while TXEIE is set: its interrupt is taken
// again after each return until the handler clears TXEIE.
TEST(ExceptionCases, ALevelRequestStillHighPendsAgainAfterItsHandler) {
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  for (const std::uint32_t limit : {1u, 3u, 5u}) {
    SCOPED_TRACE(limit);
    rig.call("level_requests", {limit});
    EXPECT_EQ(rig.board().returned_value(), limit);
  }
}

// CYCCNT read last in a handler and first in the one tail-chained after it,
// 17 cycles apart: the chain's 6, and 11 for the instructions between the two
// reads as the cycle model counts them (the reading LDR, STR, BX LR with its
// refill, the literal LDR and its wait states).
TEST(ExceptionCases, ATailChainTakesSixCycles) {
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  rig.call("tail_chain", {});
  EXPECT_EQ(rig.board().returned_value(), 17u);
}

// The frame at SP 8-byte aligned or 4 bytes off: padded to 8 bytes only
// with CCR.STKALIGN, which stacked xPSR[9] records, and the return takes the
// pad off again.
TEST(ExceptionCases, TheFrameIsPaddedToEightBytesWithStkalignAndUnstackedToTheSameSp) {
  struct Case {
    bool stkalign;
    std::uint32_t offset;  // SP mod 8
    std::uint32_t below;   // the frame's start below SP
    bool padded;
  };
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  for (const Case& c :
       {Case{true, 4, 36, true}, Case{true, 0, 32, false}, Case{false, 4, 32, false}, Case{false, 0, 32, false}}) {
    SCOPED_TRACE(testing::Message() << "STKALIGN " << c.stkalign << ", SP 8n + " << c.offset);
    rig.call("stacking", {c.stkalign, c.offset});
    const std::uint32_t sp = seen(rig, 3);
    EXPECT_EQ(sp % 8, c.offset);
    EXPECT_EQ(sp - seen(rig, 4), c.below);
    EXPECT_EQ((seen(rig, 5) >> 9) & 1, c.padded ? 1u : 0u);
    EXPECT_EQ(seen(rig, 6), sp);
  }
}

// SHPR1-3 are byte arrays, each system handler's priority at its own lane:
// bytes written read back in their words and words in their bytes (reserved
// lanes read 0); SysTick's byte, SHPR3[31:24], lets it preempt an interrupt
// of lower priority that PendSV's, SHPR3[23:16], does not.
TEST(ExceptionCases, EachSystemHandlersPriorityIsItsOwnByteLane) {
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  rig.call("priority_bytes", {});
  EXPECT_EQ(seen(rig, 7), 0x0030'2010u);  // MemManage, BusFault, UsageFault
  EXPECT_EQ(seen(rig, 8), 0x8000'0000u);  // SVCall
  EXPECT_EQ(seen(rig, 9), 0xC0B0'0090u);  // DebugMonitor, PendSV, SysTick
  EXPECT_EQ(seen(rig, 10), 0x00C0'B0A0u);
  EXPECT_EQ(seen(rig, 11), 0x9000'0000u);
  EXPECT_EQ(seen(rig, 12), 0x7060'0050u);
  EXPECT_EQ(seen(rig, 13), 1u);  // SysTick inside; PendSV after
  EXPECT_EQ(rig.board().exceptions().priority_field(exception::kSysTick), 0x40u);
  EXPECT_EQ(rig.board().exceptions().priority_field(exception::kPendSv), 0xC0u);
}

// SysTick's exception while thread mode polls COUNTFLAG with TICKINT set:
// the read that sees a wrap's COUNTFLAG does not hide the wrap from the
// exception, so every wrap reaches the handler, at the first instruction
// boundary after it. The handler's first read, VAL, gives the cycles since
// the wrap: the entry's 12, what is left of the polling instruction the wrap
// fell in, and the handler's own instructions up to that read's end; the
// same in both modes.
TEST(ExceptionCases, SysTickIsTakenAtEachWrapWhileThreadModePollsCountflag) {
  constexpr std::uint32_t kWraps = 5, kReload = 999;
  std::vector<std::uint32_t> since_wrap[2];
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    rig::RigOptions options;
    options.board.exact = exact;
    TestRig rig(test_image("Exceptions_cases"), options);
    rig.call("countflag_wraps", {kWraps, kReload});
    EXPECT_EQ(rig.board().returned_value(), kWraps);
    const auto vals = symbol_words(rig.board().image(), rig.board(), "tick_vals");
    for (std::uint32_t i = 0; i < kWraps; ++i) since_wrap[exact].push_back(kReload - vals[i] + 1);
    for (const std::uint32_t cycles : since_wrap[exact]) {
      EXPECT_GE(cycles, 12u + 4u);  // the entry, then at least the handler's load of VAL's address and VAL
      EXPECT_LE(cycles, 12u + 4u + 16u);
    }
  }
  EXPECT_EQ(since_wrap[0], since_wrap[1]);
}

// An interrupt between two instructions of an IT block is taken there, the
// block's state stacked with xPSR and restored by the return, so the rest
// of the block executes or not by its conditions as it would have. Unicorn,
// the reference engine, runs a block as one: the board takes the interrupt
// after it.
TEST(ExceptionCases, AnInterruptInsideAnItBlockResumesTheBlock) {
  constexpr std::uint32_t kRounds = 3000, kPeriod = 96;
  std::uint32_t expected = 0;
  for (std::uint32_t i = 0; i < kRounds; ++i) {
    std::uint32_t b = 0;
    if (i & 1) b = (((b + i + 3) ^ i) + 7);
    if ((i & 1) == 0) b = b + 1 + i;
    if (i & 1) b = (b - 5) * 2;
    expected += b;
  }
  for (const auto engine : {board::EngineKind::Core, board::EngineKind::Unicorn})
    for (const bool exact : {false, true}) {
      SCOPED_TRACE(std::string(engine == board::EngineKind::Core ? "own core" : "Unicorn") +
                   (exact ? ", exact" : ", fast"));
      rig::RigOptions options;
      options.board.engine = engine;
      options.board.exact = exact;
      TestRig rig(test_image("Exceptions_cases"), options);
      rig.call("it_block_sums", {kRounds, kPeriod}, board::millis(50));
      EXPECT_EQ(rig.board().returned_value(), expected);
      const std::uint32_t entries = rig.read_symbol("it_entries", 4), inside = rig.read_symbol("it_inside", 4);
      EXPECT_GT(entries, 100u);
      if (engine == board::EngineKind::Core)
        EXPECT_GT(inside, entries / 10);
      else
        EXPECT_EQ(inside, 0u);
    }
}

// A handler's return through an EXC_RETURN that cannot return (reserved mode
// bits, handler mode with nothing else active, a frame type this core does
// not have) still ends its exception, as the architecture's ExceptionReturn
// has it: SVCall is deactivated before the UsageFault INVPC is taken. So the
// fault is taken as itself, not escalated to HardFault for lacking priority
// over SVCall, sees SVCall inactive in SHCSR and the value in LR, and its own
// return to thread mode finds no other exception active.
TEST(ExceptionCases, ABadExcReturnDeactivatesTheReturningExceptionBeforeItsUsageFault) {
  constexpr std::uint32_t kSvCallActive = 1u << 7, kUsageFaultActive = 1u << 3;  // SHCSR[7], SHCSR[3]
  const auto cases_rig = cases();
  TestRig& rig = *cases_rig;
  for (const std::uint32_t value : {0xFFFF'FFF5u, 0xFFFF'FFF1u, 0xFFFF'FFEDu}) {
    SCOPED_TRACE(testing::Message() << std::hex << value);
    rig.call("bad_return", {value});
    EXPECT_EQ(seen(rig, 14), static_cast<std::uint32_t>(exception::kUsageFault));  // IPSR
    EXPECT_EQ(seen(rig, 15) & (kSvCallActive | kUsageFaultActive), kUsageFaultActive);
    EXPECT_EQ(seen(rig, 16), board::Scb::INVPC);
    EXPECT_EQ(seen(rig, 17), value);  // LR
    EXPECT_EQ(rig.board().active_exception(), 0);
  }
}

// What the registers of the NVIC and the system control block show, written
// as a debugger writes them.
TEST(SystemControl, RegistersFollowTheArchitecture) {
  TestRig rig;
  board::Board& b = rig.board();
  const auto word = [&](std::uint32_t address) { return debug_word(b, address); };
  EXPECT_EQ(word(0xE000'ED00), 0x411F'C231u);  // CPUID: r1p1
  EXPECT_EQ(word(0xE000'ED0C), 0xFA05'0000u);  // AIRCR: VECTKEYSTAT
  b.debug_write(0xE000'ED0C, 0x0000'0500u);    // no key: ignored, and reported
  EXPECT_EQ(word(0xE000'ED0C), 0xFA05'0000u);
  ASSERT_EQ(b.ignored_writes().listed().size(), 1u);
  EXPECT_EQ(b.ignored_writes().listed()[0].address, 0xE000'ED0Cu);
  b.debug_write(0xE000'ED0C, 0x05FA'0500u);
  EXPECT_EQ(word(0xE000'ED0C), 0xFA05'0500u);  // PRIGROUP 5
  b.debug_write(0xE000'ED08, 0x2000'01FFu);    // VTOR: TBLOFF[29:7]
  EXPECT_EQ(word(0xE000'ED08), 0x2000'0180u);
  b.debug_write(0xE000'E400, 0x1234'56FFu);  // IPR0: four implemented bits a field
  EXPECT_EQ(word(0xE000'E400), 0x1030'50F0u);
  b.debug_write(0xE000'E100, 0x0000'0003u);  // ISER0
  b.debug_write(0xE000'E108, 0xFFFF'FFFFu);  // ISER2: only interrupts 64 to 67 exist
  EXPECT_EQ(word(0xE000'E108), 0x0000'000Fu);
  EXPECT_EQ(word(0xE000'E180), 0x0000'0003u);                                      // ICER0 reads the enables
  b.debug_write(0xE000'ED04, 1u << 28);                                            // ICSR: PENDSVSET
  EXPECT_EQ(word(0xE000'ED04) & (1u << 28 | 0x3FFu << 12), 1u << 28 | 14u << 12);  // VECTPENDING 14
  b.debug_write(0xE000'ED04, 1u << 27);                                            // PENDSVCLR
  EXPECT_EQ(word(0xE000'ED04) & 1u << 28, 0u);
  EXPECT_EQ(word(0xE000'E01C), 9000u);  // SysTick CALIB
}

}  // namespace
}  // namespace vistrel::test
