// The edges of the chip's rules, where an emulator is easily more lenient
// than the chip: each image runs on the board in both modes, and the test
// looks at what it recorded, how the run ended and what the board reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/serial_console.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::millis;

std::string image(const std::string& name) { return std::string(VISTREL_FIRMWARE_DIR) + "/Edges_" + name + ".elf"; }

struct Outcome {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::vector<std::uint32_t> record;  // the image's `record`, as many words as it noted
  std::string fault;
  std::string waiting;
};

Outcome run_image(const std::string& name, bool exact, Picoseconds until = millis(100)) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(image(name));
  rig::Rig rig(elf, options);
  Outcome result;
  result.end = rig.run(until, millis(20));
  rig.finish();
  result.fault = first_fault(rig.board());
  result.waiting = rig.waiting();
  const auto record = elf.symbol("record");
  const auto recorded = elf.symbol("recorded");
  if (record && recorded)
    for (std::uint32_t i = 0; i < rig.board().read_word(recorded->address); ++i)
      result.record.push_back(rig.board().read_word(record->address + 4 * i));
  return result;
}

struct Case {
  const char* image;
  std::vector<std::uint32_t> record;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.image; }

class EdgeImages : public testing::TestWithParam<Case> {};

// What each image records, the same in both modes, to the idle loop.
TEST_P(EdgeImages, RecordWhatTheChipDoesInBothModes) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    const Outcome outcome = run_image(GetParam().image, exact);
    EXPECT_EQ(outcome.end, rig::RunEnd::Idle) << outcome.fault;
    EXPECT_EQ(outcome.record, GetParam().record);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, EdgeImages,
                         testing::Values(
                             // the routine in RAM answers 1, then what DMA1 copied over it: 2
                             Case{"dma_code", {1, 2}},
                             // after a handler without SEV, WFE sleeps to the next tick; after one
                             // with SEV it goes straight on
                             Case{"wfe_after_exception", {1, 1}},
                             // STREX stores 6 with nothing between it and its LDREX; after PendSV
                             // between them it fails, and 7 is not stored
                             Case{"exclusive", {0, 6, 1, 6}},
                             // every level of both recursions returns, though each inner return
                             // lands on the POP it was made from: in thread mode with nothing to
                             // come, then behind PRIMASK with SysTick counting
                             Case{"return_to_itself", {10, 20}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.image); });

// Each way the stack leaves RAM is named a stack overflow, with SP, and the
// PC where it happened; the same in both modes.
TEST(Edges, AStackThatLeavesRamIsReportedAsAStackOverflow) {
  struct Expected {
    const char* image;
    std::vector<std::string> parts;
  };
  const std::vector<Expected> cases = {
      {"push_below_ram", {"in main: the stack has overflowed", "SP 0x20000000", "0x1FFFFFF0"}},
      {"stacking_below_ram", {"in main: the stack has overflowed", "SP 0x20000010", "SVCall", "STKERR"}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.image);
    const Outcome fast = run_image(c.image, false);
    EXPECT_EQ(fast.end, rig::RunEnd::Fault);
    for (const std::string& part : c.parts) EXPECT_NE(fast.fault.find(part), std::string::npos) << fast.fault;
    EXPECT_EQ(run_image(c.image, true).fault, fast.fault);
  }
}

// A fault in unprivileged thread mode, where the engine reads MSP as 0, says
// nothing of the stack.
TEST(Edges, AFaultInUnprivilegedThreadModeIsNoStackOverflow) {
  const Outcome outcome = run_image("unprivileged_fault", false);
  EXPECT_EQ(outcome.end, rig::RunEnd::Fault);
  EXPECT_NE(outcome.fault.find("0x40007C00"), std::string::npos) << outcome.fault;
  EXPECT_EQ(outcome.fault.find("overflowed"), std::string::npos) << outcome.fault;
}

// A handler taken again at every return starves thread mode: where the run
// ends says since when thread mode has not run.
TEST(Edges, AnInterruptStormSaysSinceWhenThreadModeHasNotRun) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    const Outcome outcome = run_image("storm", exact);
    EXPECT_EQ(outcome.end, rig::RunEnd::Quiet);
    EXPECT_NE(outcome.waiting.find("in the handler of IRQ 37"), std::string::npos) << outcome.waiting;
    EXPECT_NE(outcome.waiting.find("thread mode has not run for"), std::string::npos) << outcome.waiting;
  }
}

struct SerialBytes : rig::SerialSink {
  std::string bytes;
  void serial_byte(int, std::uint8_t byte, Picoseconds) override { bytes += static_cast<char>(byte); }
};

// A USART runs with BRR 16 and more (USARTDIV 1 and more); below that the
// chip has no baud rate, and the board says so as a firmware fault at the
// write that gives it data to send.
TEST(Edges, ABaudRateTheUsartCannotTimeIsAFirmwareFault) {
  struct Brr {
    std::uint32_t value;
    bool times;
  };
  for (const Brr brr : {Brr{0, false}, Brr{1, false}, Brr{15, false}, Brr{16, true}, Brr{625, true}}) {
    SCOPED_TRACE(brr.value);
    TestRig rig(image("brr"));
    SerialBytes sent;
    rig.rig().serial(1).add_sink(sent);
    board::Board& b = rig.board();
    const board::StopReason stop = b.call("send_at", {brr.value}, b.now() + millis(5));
    if (brr.times) {
      EXPECT_NE(stop, board::StopReason::Fault) << b.describe(b.faults().at(0));
      EXPECT_EQ(rig.rig().run(b.now() + millis(5), millis(5)), rig::RunEnd::Idle);
      EXPECT_EQ(sent.bytes, "U");
      continue;
    }
    EXPECT_EQ(stop, board::StopReason::Fault);
    ASSERT_EQ(b.faults().size(), 1u);
    const std::string fault = b.describe(b.faults()[0]);
    EXPECT_NE(fault.find("USART1 runs with BRR"), std::string::npos) << fault;
    EXPECT_NE(fault.find("USARTDIV below 1"), std::string::npos) << fault;
    EXPECT_EQ(sent.bytes, "");
  }
}

// A reset loop runs on for as long as it is let: the board keeps the first
// resets and counts the others, so what it holds does not grow with the run.
TEST(Edges, AResetLoopKeepsTheFirstResetsAndCountsTheRest) {
  const board::ElfImage elf = board::ElfImage::load(image("reset_loop"));
  rig::Rig rig(elf);
  rig.run(millis(300), millis(300));
  EXPECT_LE(rig.board().resets().size(), board::Board::kResetsKept);
  EXPECT_GT(rig.board().reset_count(), 10 * board::Board::kResetsKept);
  EXPECT_EQ(rig.board().resets().front().cause, board::ResetCause::Software);
}

// A USART that never sends a line end: the console breaks its text into
// lines of at most 4096 bytes, so what it holds does not grow with the run,
// and the lines together are every byte sent.
TEST(Edges, SerialTextWithoutLineEndsIsBrokenIntoBoundedLines) {
  const board::ElfImage elf = board::ElfImage::load(image("serial_flood"));
  rig::Rig rig(elf);
  std::vector<std::string> lines;
  cli::SerialConsole console([&lines](int, Picoseconds, const std::string& text) { lines.push_back(text); });
  SerialBytes sent;
  rig.serial(1).add_sink(console);
  rig.serial(1).add_sink(sent);
  rig.run(millis(30), millis(30));
  console.finish();
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), cli::SerialConsole::kLongestLine);
    joined += line;
  }
  EXPECT_EQ(joined, sent.bytes);
}

}  // namespace
}  // namespace vistrel::test
