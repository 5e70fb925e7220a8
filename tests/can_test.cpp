// bxCAN and the CAN bus beyond it: images drive the controller as a
// register-level driver does and keep what they read; the tests look at
// that, at every frame that crossed the bus and when, at the candump logs
// of --can and --can-in, and at the same runs in exact mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/can_log.h"
#include "rig/rig.h"
#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::CanFrame;
using board::Picoseconds;

// 500 kbit/s: 18 quanta of 4 PCLK1 clocks at 36 MHz.
constexpr Picoseconds kBit = board::micros(2);

struct Outcome : rig::CanSink {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::string fault;
  std::vector<std::uint32_t> record;
  std::vector<std::pair<CanFrame, Picoseconds>> frames;
  void can_frame(const CanFrame& frame, Picoseconds start) override { frames.emplace_back(frame, start); }
};

struct Bus {
  bool acknowledging = true;
  std::vector<rig::TimedCanFrame> sent;
};

Outcome run(const std::string& name, bool exact, const Bus& bus = {}) {
  rig::RigOptions options;
  options.board.exact = exact;
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  Outcome outcome;
  rig.can().add_sink(outcome);
  rig.can().set_acknowledging(bus.acknowledging);
  rig.can().send(bus.sent);
  outcome.end = rig.run(board::millis(100), board::millis(50));
  outcome.fault = first_fault(rig.board());
  outcome.record = symbol_words(elf, rig.board(), "record");
  return outcome;
}

std::vector<std::uint32_t> first(const Outcome& outcome, std::size_t count) {
  return {outcome.record.begin(), outcome.record.begin() + static_cast<long>(count)};
}

std::vector<std::string> lines(const Outcome& outcome) {
  std::vector<std::string> text;
  for (const auto& [frame, start] : outcome.frames) text.push_back(cli::can_log_line(frame, start));
  return text;
}

void expect_same_in_exact_mode(const std::string& name, const Bus& bus, const Outcome& fast) {
  const Outcome exact = run(name, true, bus);
  EXPECT_EQ(exact.end, fast.end);
  EXPECT_EQ(exact.record, fast.record);
  EXPECT_EQ(lines(exact), lines(fast)) << name << ": the bus differs in exact mode";
}

CanFrame standard(std::uint32_t id, std::vector<std::uint8_t> data = {}) {
  CanFrame frame;
  frame.id = id;
  frame.dlc = static_cast<std::uint8_t>(data.size());
  std::copy(data.begin(), data.end(), frame.data.begin());
  return frame;
}

// All-dominant fields: 34 bits from SOF to the CRC's end take a stuff bit
// after each five. A remote frame carries no data field, whatever its DLC.
TEST(CanFrameBits, StuffBitsAfterFiveEqualBitsAndNoDataInARemoteFrame) {
  EXPECT_EQ(board::can_frame_bits(standard(0x000)), 34 + 6 + 10);
  CanFrame remote = standard(0x555, {0xFF, 0xFF});
  remote.remote = true;
  CanFrame empty_remote = standard(0x555, {0, 0});
  empty_remote.remote = true;
  EXPECT_EQ(board::can_frame_bits(remote), board::can_frame_bits(empty_remote));
  EXPECT_LT(board::can_frame_bits(remote), board::can_frame_bits(standard(0x555, {0xFF, 0xFF})));
}

// Loopback: the controller takes its own frames through the filters, and
// they go out on the bus too. Leaving initialisation waits for 11
// recessive bits: 22 us, 1584 cycles, and the few of the polling loop.
TEST(CanLoopback, OwnFramesComeBackThroughFifo0) {
  const Outcome fast = run("Can_loopback", false);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_GE(fast.record[0], 1584u);
  EXPECT_LT(fast.record[0], 1584u + 40);
  EXPECT_EQ(std::vector<std::uint32_t>(fast.record.begin() + 1, fast.record.begin() + 11),
            (std::vector<std::uint32_t>{0x1C00'0003,                     // TSR: TME, TXOK0, RQCP0
                                        0x2460'0000, 4, 0xEFBE'ADDE, 0,  // 0x123, 4 bytes, FMI 0
                                        0xD5E6'F786, 2, 0, 0, 0}));      // extended remote, DLC 2
  // four frames into three places: FMP 3, FULL and FOVR; the last frame
  // overwritten, or with RFLM lost
  EXPECT_EQ(std::vector<std::uint32_t>(fast.record.begin() + 11, fast.record.begin() + 21),
            (std::vector<std::uint32_t>{0x1B, 0x201, 0x202, 0x204, 0, 0x1B, 0x201, 0x202, 0x203, 0}));
  EXPECT_EQ(fast.record[21], 0x0000'0C12u) << "MSR in sleep: SLAK, SLAKI, and SAMP and RX recessive";
  EXPECT_EQ(lines(fast).size(), 10u) << "loopback without silent puts the frames on the bus too";
  expect_same_in_exact_mode("Can_loopback", {}, fast);
}

// On the bus, acknowledged: mailboxes loaded in initialisation go by
// identifier (an extended 0x100 has base identifier 0), then with TXFP by
// request order; each frame starts 3 bits of intermission after the last.
TEST(CanBus, MailboxesByIdentifierThenByRequestOrder) {
  const Outcome fast = run("Can_bus", false);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(first(fast, 4), (std::vector<std::uint32_t>{0x2000'0000,     // all pending, CODE 0, LOW0
                                                        0x1C03'0303,     // all sent, TXOK
                                                        0,               // ESR: no error
                                                        0x0000'0202}));  // TXOK0 and TXOK1 seen in the interrupt
  ASSERT_EQ(fast.frames.size(), 5u);
  const std::vector<std::string> ids = {"00000100#", "100#1122334455667788", "300#03", "7F0#", "010#"};
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_NE(lines(fast)[i].find(" can0 " + ids[i]), std::string::npos);
  for (std::size_t i = 1; i < 3; ++i) {
    const auto& [frame, start] = fast.frames[i - 1];
    const auto bits = static_cast<Picoseconds>(board::can_frame_bits(frame)) + board::kCanIntermissionBits;
    EXPECT_EQ(fast.frames[i].second - start, bits * kBit) << "frame " << i;
  }
  expect_same_in_exact_mode("Can_bus", {}, fast);
}

// Another node's frame that wants the bus while the first frame is on it
// starts with the controller's next one as the bus comes free: its lower
// identifier wins, ALST1 marks the mailbox that lost, which goes after it.
TEST(CanBus, AFrameOfAnotherNodeWinsArbitrationByItsLowerIdentifier) {
  const Bus bus{true, {{standard(0x050, {0xAA}), board::micros(2100)}}};
  const Outcome fast = run("Can_bus", false, bus);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.record[1], 0x1C03'0703u) << "TXOK of all three, and ALST1";
  const std::vector<std::string> ids = {"00000100#", "050#AA", "100#1122334455667788", "300#03"};
  ASSERT_GE(fast.frames.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_NE(lines(fast)[i].find(" can0 " + ids[i]), std::string::npos);
  const auto& [first_frame, first_start] = fast.frames[0];
  const auto bits = static_cast<Picoseconds>(board::can_frame_bits(first_frame)) + board::kCanIntermissionBits;
  EXPECT_EQ(fast.frames[1].second, first_start + bits * kBit);
  expect_same_in_exact_mode("Can_bus", bus, fast);
}

// No node acknowledges: with NART one attempt, TERR and LEC 3, TEC 8;
// retried, TEC climbs by 8 to 128, error passive, until ABRQ gives up.
TEST(CanBus, UnacknowledgedFramesCountErrorsUpToPassive) {
  const Bus alone{false, {}};
  const Outcome fast = run("Can_unacked", false, alone);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(first(fast, 4), (std::vector<std::uint32_t>{0x1C00'0009, 0x0008'0030, 0x1C00'0009, 0x0080'0033}));
  EXPECT_EQ(fast.record[4], 16u) << "an SCE interrupt for each acknowledgement error: one, then 15 to TEC 128";
  EXPECT_TRUE(fast.frames.empty());
  expect_same_in_exact_mode("Can_unacked", alone, fast);
}

// The filter table of the FILTERS image, frame by frame: the FIFO (0 none)
// and FMI. FIFO 0's filters are numbered bank 0: 0, bank 2: 1-2, bank 4
// (inactive): 3, bank 5: 4; FIFO 1's bank 1: 0-1, bank 3: 2-5.
TEST(CanFilters, MaskAndListIn16And32BitsToBothFifos) {
  struct Case {
    const char* frame;
    std::uint32_t fifo, fmi;
  };
  const std::vector<Case> cases = {
      {"standard 0x123: bank 0's 32-bit mask", 1, 0},
      {"remote 0x123: bank 0 compares RTR", 0, 0},
      {"extended 0x12345678: bank 1's list wins over bank 5's mask", 2, 0},
      {"remote 0x7FF: bank 1's second identifier", 2, 1},
      {"data 0x7FF: no filter", 0, 0},
      {"standard 0x20A: bank 2's first 16-bit mask", 1, 1},
      {"standard 0x300: bank 2's second 16-bit mask", 1, 2},
      {"standard 0x012: bank 3's third 16-bit identifier", 2, 4},
      {"extended 0x20A: bank 5, every extended frame", 1, 4},
      {"extended 0x08000000: bank 5's 32 bits win over bank 2's 16", 1, 4},
      {"remote 0x013: bank 3 lists data frames", 0, 0},
  };
  const Outcome fast = run("Can_filters", false);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].frame);
    EXPECT_EQ(fast.record[2 * i], cases[i].fifo);
    EXPECT_EQ(fast.record[2 * i + 1], cases[i].fmi);
  }
  EXPECT_TRUE(fast.frames.empty()) << "silent loopback puts nothing on the bus";
  expect_same_in_exact_mode("Can_filters", {}, fast);
}

std::string write_file(const std::string& name, const std::string& text) {
  const auto path = process_directory("can") / name;
  std::ofstream(path) << text;
  return path.string();
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Frames from --can-in, taken in the FIFOs' interrupts: one before the
// controller is on the bus is missed, one no filter passes is dropped; two
// asked for at once go one after the other.
constexpr const char* kReplay =
    "(0000000000.000100) can0 7FF#01\n"
    "(0000000000.010000) can0 123#0102\n"
    "(0000000000.010000) can0 1ABCDEF0#CAFE\n"
    "(0000000000.020000) vcan1 456#FF\n"
    "(0000000000.030000) can0 180#R2\n";

// RDTxR's TIME, with TTCM: the bit times from the moment normal mode was
// taken to the frame's start of frame.
std::uint32_t time_stamp(const Outcome& outcome, std::size_t message) { return outcome.record[4 * message + 1] >> 16; }

TEST(CanReceive, FramesFromTheBusThroughBothFifosTimeStamped) {
  const Bus bus{true, cli::read_can_log("--can-in", write_file("replay.log", kReplay))};
  const Outcome fast = run("Can_receive", false, bus);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  std::vector<std::uint32_t> messages = first(fast, 12);
  for (std::size_t i = 1; i < messages.size(); i += 4) messages[i] &= 0xFFFF;
  EXPECT_EQ(messages, (std::vector<std::uint32_t>{0x2460'0000, 2, 0x0201, 0,  // FIFO 0: 0x123
                                                  0xD5E6'F784, 2, 0xFECA, 0,  // FIFO 1: extended
                                                  0x3000'0002, 2, 0, 0}));    // FIFO 0: remote 0x180
  EXPECT_EQ(fast.record[12], 0u);
  ASSERT_EQ(fast.frames.size(), 5u);
  const auto bits = static_cast<Picoseconds>(board::can_frame_bits(fast.frames[1].first)) + board::kCanIntermissionBits;
  // the frame's time is the first core cycle at or after 10 ms
  EXPECT_NEAR(static_cast<double>(fast.frames[2].second), static_cast<double>(board::millis(10) + bits * kBit),
              1e12 / 72e6);
  EXPECT_EQ(time_stamp(fast, 1) - time_stamp(fast, 0), bits);
  EXPECT_EQ(time_stamp(fast, 2) - time_stamp(fast, 0), 20'000u / 2) << "20 ms of 2 us bits";
  EXPECT_GT(time_stamp(fast, 0), 0u);
  expect_same_in_exact_mode("Can_receive", bus, fast);
}

// The command line: --can's log of a run fed by --can-in is the input
// again, but for the frame that waited for the bus; fast and --exact write
// the same log.
TEST(CanCommand, LogOfAReplayedRunFastAndExact) {
  const auto& directory = process_directory("can-command");
  const std::string in = write_file("in.log", kReplay);
  std::string logs[2];
  for (int exact = 0; exact < 2; ++exact) {
    const std::string out = (directory / ("out" + std::to_string(exact) + ".log")).string();
    const CommandResult result = run_sim("run " + test_image("Can_receive") + " --can-in " + in + " --can " + out +
                                         (exact ? " --exact" : "") + " --run-for 40ms --picture braille");
    ASSERT_EQ(result.status, 0) << result.errors;
    logs[exact] = read_text(out);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(logs[0],
            "(0000000000.000100) can0 7FF#01\n"
            "(0000000000.010000) can0 123#0102\n"
            "(0000000000.010134) can0 1ABCDEF0#CAFE\n"
            "(0000000000.020000) can0 456#FF\n"
            "(0000000000.030000) can0 180#R2\n")
      << "the third frame starts after the second's 64 bits and the intermission, 134 us";
}

// A pending mailbox and BTR out of initialisation ignore writes, as the
// chip does, and --report-ignored-writes names them.
TEST(CanCommand, WritesTheChipIgnoresAreReported) {
  expect_command_cases({
      {"a pending mailbox and BTR",
       "run " + test_image("Can_bus") + " --report-ignored-writes --picture braille",
       0,
       {"0x00000000 to CAN1+0x198: transmit mailbox 1 is pending: it takes writes while TSR TME1 is set",
        "0x00000000 to CAN1+0x1C: BTR takes writes in initialisation mode only: MSR INAK is clear"}},
  });
}

TEST(CanCommand, BadOptionsExitTwoNamingTheFileAndLine) {
  const std::string missing = (process_directory("can-bad") / "missing.log").string();
  const auto bad = [](const std::string& name, const std::string& text) { return write_file(name, text); };
  const std::string run = "run " + test_image("Can_receive") + " --picture braille ";
  expect_command_cases({
      {"a file that is not there", run + "--can-in " + missing, 2, {"--can-in " + missing + ": cannot be read"}},
      {"no interface",
       run + "--can-in " + bad("a.log", "(1.0) 123#00\n"),
       2,
       {"a.log: line 1:", "is not a candump log line"}},
      {"a bad time",
       run + "--can-in " + bad("b.log", "(0.1) can0 123#\n(x.5) can0 123#00\n"),
       2,
       {"b.log: line 2:", "'(x.5)' is no time"}},
      {"time going back",
       run + "--can-in " + bad("c.log", "(0.2) can0 123#\n(0.1) can0 123#\n"),
       2,
       {"c.log: line 2:", "before the line's before it"}},
      {"a four-digit identifier",
       run + "--can-in " + bad("d.log", "(0.1) can0 1234#00\n"),
       2,
       {"d.log: line 1: '1234' is no ID of 3 hex digits (standard) or 8 (extended)\n"}},
      {"a standard identifier above 7FF",
       run + "--can-in " + bad("e.log", "(0.1) can0 800#00\n"),
       2,
       {"'800' is above the largest standard ID, 7FF"}},
      {"nine bytes",
       run + "--can-in " + bad("f.log", "(0.1) can0 123#000102030405060708\n"),
       2,
       {"is not up to 8 data bytes"}},
      {"an odd digit", run + "--can-in " + bad("g.log", "(0.1) can0 123#0\n"), 2, {"is not up to 8 data bytes"}},
      {"a CAN FD frame",
       run + "--can-in " + bad("h.log", "(0.1) can0 123##100\n"),
       2,
       {"is a CAN FD frame, which bxCAN never carries"}},
      {"a remote DLC of 9",
       run + "--can-in " + bad("i.log", "(0.1) can0 123#R9\n"),
       2,
       {"'R9' is not R or R and a DLC of 0-8"}},
      {"no node yet frames to send",
       run + "--can-no-ack --can-in " + bad("j.log", ""),
       2,
       {"--can-in excludes --can-no-ack"}},
      {"--can over its own input",
       run + "--can-in " + bad("k.log", "") + " --can " + bad("k.log", ""),
       2,
       {"an output may not overwrite an input"}},
      {"--can into a directory that is not there", run + "--can " + missing + "/out.log --run-for 1ms", 2, {"--can "}},
  });
}

}  // namespace
}  // namespace vistrel::test
