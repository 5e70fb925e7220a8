// The USB device and the host on the other end of the cable: images with a
// CDC-ACM device stack of their own enumerate and echo what the host sends;
// the tests look at what crossed the bus (the host's log, the bytes echoed),
// at what the firmware recorded of the host's requests, at the same run in
// exact mode, and at devices that do not enumerate.
#include "board/chip/peripherals/usb.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "board/chip/peripherals/shared_line.h"
#include "board/serial_source.h"
#include "rig/rig.h"
#include "support/command.h"
#include "support/test_rig.h"

namespace vistrel::test {
namespace {

using board::Picoseconds;

struct Bytes : rig::ByteSource {
  std::deque<std::uint8_t> left;
  explicit Bytes(const std::string& text) : left(text.begin(), text.end()) {}
  std::optional<std::uint8_t> next_byte() override {
    if (left.empty()) return std::nullopt;
    const std::uint8_t byte = left.front();
    left.pop_front();
    return byte;
  }
  bool ended() const override { return left.empty(); }
};

struct Outcome : rig::SerialSink, rig::UsbLog, board::PinListener {
  rig::RunEnd end = rig::RunEnd::Fault;
  std::string received;
  std::vector<std::tuple<Picoseconds, int, std::uint8_t>> bytes;
  std::vector<std::pair<Picoseconds, std::string>> log;
  std::vector<std::tuple<Picoseconds, char, int, bool>> pins;
  std::vector<std::uint32_t> record;
  std::string fault;
  std::string failure;
  bool configured = false;
  std::uint32_t istr = 0;
  void serial_byte(int source, std::uint8_t byte, Picoseconds time) override {
    if (source == board::kUsbPort) received += static_cast<char>(byte);
    bytes.emplace_back(time, source, byte);
  }
  void usb_event(Picoseconds time, const std::string& text) override { log.emplace_back(time, text); }
  void pin_changed(const board::PinEvent& event) override {
    pins.emplace_back(event.time, event.port, event.pin, event.level);
  }
  bool logged(const std::string& text) const {
    for (const auto& [time, line] : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

Outcome run(const std::string& name, bool exact, const std::string& to_send = "") {
  rig::RigOptions options;
  options.board.exact = exact;
  options.usb_host = true;
  const board::ElfImage elf = board::ElfImage::load(test_image(name));
  rig::Rig rig(elf, options);
  Outcome outcome;
  Bytes source(to_send);
  rig.usb()->add_sink(outcome);
  rig.usb()->add_log(outcome);
  rig.usb()->add_source(source, board::millis(200));
  rig.board().add_pin_listener(&outcome);
  outcome.end = rig.run(board::millis(2'000), board::millis(1'000));
  outcome.fault = first_fault(rig.board());
  outcome.failure = rig.usb()->failure();
  outcome.configured = rig.usb()->configured();
  outcome.istr = *rig.board().usb().peek(board::Usb::ISTR);
  outcome.record = symbol_words(elf, rig.board(), "record");
  rig.board().remove_pin_listener(&outcome);
  return outcome;
}

// The model alone, driven as the host and the firmware drive it: EPnR's
// toggle and clear-by-0 bits, the buffer descriptors in packet memory, a
// SETUP, an IN, ISTR's flags and USB_LP.
class UsbModel : public testing::Test {
 protected:
  static constexpr std::uint32_t kLp = 20;
  std::uint64_t cycles = 0;
  board::Exceptions exceptions;
  board::Usb usb{board::DeviceWiring{1, kLp, cycles, exceptions, [] { return std::uint64_t{2}; }},
                 [this](bool low_priority, bool) { exceptions.set_line(kLp, low_priority); },
                 [] { return board::Usb::kUsbHz; }, nullptr};
  // The CPU's view of the packet memory's halfword at byte address `at`.
  static std::uint32_t pma(std::uint32_t at) { return board::Usb::PMA + 2 * at; }
  std::uint32_t read(std::uint32_t offset) { return *usb.read(offset); }

  void SetUp() override {
    usb.write(board::Usb::CNTR, 0);
    usb.write(board::Usb::DADDR, board::Usb::EF | 0);
    usb.write(pma(0), 0x80);              // ADDR0_TX
    usb.write(pma(4), 0x40);              // ADDR0_RX
    usb.write(pma(6), 0x8400);            // COUNT0_RX: BL_SIZE 1, NUM_BLOCK 1, 64 bytes
    usb.write(board::Usb::EP0R, 0x3220);  // control, STAT_RX VALID, STAT_TX NAK
  }
};

struct EndpointWrite {
  std::uint32_t value;
  std::uint32_t after;
};

TEST_F(UsbModel, EndpointRegisterBitsToggleOrClearAsWritten) {
  const EndpointWrite writes[] = {
      {0x3220, 0x0200},  // a 1 toggles STAT_RX and STAT_TX back to DISABLED
      {0x8280, 0x0200},  // a 1 never sets CTR_RX or CTR_TX
      {0x4240, 0x4240},  // DTOG_RX and DTOG_TX toggle
      {0x0000, 0x4040},  // 0s toggle nothing; EP_TYPE and EA take 0
      {0x4A05, 0x0245},  // SETUP is read-only; EP_TYPE and EA take the value
  };
  for (const EndpointWrite& w : writes) {
    usb.write(board::Usb::EP0R, w.value);
    EXPECT_EQ(read(board::Usb::EP0R), w.after) << std::hex << "wrote 0x" << w.value;
  }
}

TEST_F(UsbModel, SetupInAndTheInterrupt) {
  usb.write(board::Usb::CNTR, board::Usb::CTRM);
  const std::uint8_t request[8] = {0x80, 6, 0, 1, 0, 0, 18, 0};
  ASSERT_EQ(usb.setup(0, request), board::UsbHandshake::Ack);
  // CTR_RX, DTOG_RX, STAT_RX NAK, SETUP, control, DTOG_TX, STAT_TX NAK
  EXPECT_EQ(read(board::Usb::EP0R), 0xEA60u);
  EXPECT_EQ(read(board::Usb::ISTR), board::Usb::CTR | board::Usb::DIR | 0u);
  EXPECT_EQ(read(pma(0x40)), 0x0680u);
  EXPECT_EQ(read(pma(0x46)), 0x0012u);
  EXPECT_EQ(read(pma(6)), 0x8408u);  // COUNT0_RX: 8 bytes, the block fields kept
  EXPECT_EQ(read(pma(0x40) + 2), 0u) << "the upper halfword of a packet memory word";
  EXPECT_TRUE(exceptions.line(kLp));
  EXPECT_EQ(usb.setup(0, request), board::UsbHandshake::None) << "CTR_RX still set: no answer";
  EXPECT_EQ(usb.setup(5, request), board::UsbHandshake::None) << "another address";

  usb.write(board::Usb::EP0R, 0x0280);  // CTR_RX cleared by its 0, CTR_TX kept by its 1
  EXPECT_EQ(read(board::Usb::EP0R), 0x6A60u);
  EXPECT_FALSE(exceptions.line(kLp));

  std::vector<std::uint8_t> data;
  bool data1 = false;
  EXPECT_EQ(usb.in(0, 0, data, data1), board::UsbHandshake::Nak);
  usb.write(pma(0x80), 0xBBAA);
  usb.write(pma(2), 2);                 // COUNT0_TX
  usb.write(board::Usb::EP0R, 0x8290);  // STAT_TX NAK to VALID
  ASSERT_EQ(usb.in(0, 0, data, data1), board::UsbHandshake::Ack);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_TRUE(data1);
  EXPECT_EQ(read(board::Usb::EP0R), 0x6AA0u);  // CTR_TX, DTOG_TX toggled to 0, STAT_TX NAK
  EXPECT_EQ(read(board::Usb::ISTR), board::Usb::CTR | 0u);
}

TEST_F(UsbModel, ForcedResetSetsResetAndClearsTheEndpoints) {
  usb.write(board::Usb::CNTR, board::Usb::FRES);
  EXPECT_EQ(read(board::Usb::EP0R), 0u);
  EXPECT_EQ(read(board::Usb::DADDR), 0u);
  EXPECT_EQ(read(board::Usb::ISTR), board::Usb::RESET);
  usb.write(board::Usb::ISTR, 0xFFFF);  // 1s leave the flags
  EXPECT_EQ(read(board::Usb::ISTR), board::Usb::RESET);
  usb.write(board::Usb::ISTR, static_cast<std::uint16_t>(~board::Usb::RESET));
  EXPECT_EQ(read(board::Usb::ISTR), 0u);
}

// USB_LP_CAN1_RX0 is USB's request or CAN's: one falling leaves the other's.
TEST(SharedLine, IsHighWhileEitherRequests) {
  board::Exceptions exceptions;
  board::SharedLine line(exceptions, 20);
  const std::tuple<board::SharedLine::User, bool, bool> steps[] = {
      {board::SharedLine::kUsb, true, true},
      {board::SharedLine::kCan, true, true},
      {board::SharedLine::kUsb, false, true},
      {board::SharedLine::kCan, false, false},
  };
  for (const auto& [user, level, expected] : steps) {
    line.set(user, level);
    EXPECT_EQ(exceptions.line(20), expected);
  }
}

// PA12 low for 10 ms is a detach and a new attach; then the enumeration,
// the configuration and the CDC requests, and two packets' worth echoed.
TEST(UsbCdc, EnumeratesAndEchoesWhatTheHostSends) {
  const std::string text = "The quick brown fox jumps over the lazy dog; and again, over the lazy dog.\r\n";
  const Outcome fast = run("Usb_cdc", false, text);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.failure, "");
  EXPECT_TRUE(fast.configured);
  // all echoed, the host rests: nothing can come any more
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.received, text);
  // SET_CONFIGURATION 1, SET_LINE_CODING 115200, SET_CONTROL_LINE_STATE DTR and RTS
  EXPECT_EQ(fast.record, (std::vector<std::uint32_t>{1, 115'200, 3, static_cast<std::uint32_t>(text.size())}));
  for (const char* line :
       {"detached: PA12 holds D+ low", "attached: D+ pulled up", "bus reset", "address 1",
        "device descriptor: USB 2.00, class 0x02", "vendor 0x1209 product 0x0001", "configuration 1: 2 interfaces",
        "(CDC-ACM communication), 1 endpoint", "endpoint 0x83: interrupt IN, 8 bytes, every 16 ms",
        "endpoint 0x01: bulk OUT, 64 bytes", "endpoint 0x82: bulk IN, 64 bytes", "configured: CDC-ACM on interface 0"})
    EXPECT_TRUE(fast.logged(line)) << line;
  // the attach follows the detach by the 10 ms the firmware held PA12, the
  // reset the attach by the host's 100 ms debounce
  ASSERT_GE(fast.log.size(), 4u);
  EXPECT_EQ(fast.log[0], (std::pair<Picoseconds, std::string>{0, "attached: D+ pulled up"}));
  EXPECT_NEAR(static_cast<double>(fast.log[2].first - fast.log[1].first), 10e9, 0.1e9);
  EXPECT_EQ(fast.log[3].first - fast.log[2].first, board::millis(100));

  const Outcome exact = run("Usb_cdc", true, text);
  EXPECT_EQ(exact.end, fast.end);
  EXPECT_EQ(exact.log, fast.log) << "the host's log differs in exact mode";
  EXPECT_EQ(exact.bytes, fast.bytes) << "the bytes differ in exact mode";
  EXPECT_EQ(exact.pins, fast.pins) << "the pins differ in exact mode";
  EXPECT_EQ(exact.record, fast.record);
}

struct NotEnumerated {
  const char* image;
  const char* said;
};

class UsbFailures : public testing::TestWithParam<NotEnumerated> {};

// A device that never answers, answers with what no host takes, or keeps
// the host waiting past what it allows, is reported with the request it
// failed at, in exact mode too; the host stops its frames, and 3 ms later
// the device sees the bus idle: SUSP.
TEST_P(UsbFailures, AreReportedWithTheStep) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "fast");
    const Outcome outcome = run(GetParam().image, exact);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_FALSE(outcome.configured);
    EXPECT_NE(outcome.failure.find(GetParam().said), std::string::npos) << outcome.failure;
    EXPECT_EQ(outcome.received, "");
    EXPECT_TRUE(outcome.istr & board::Usb::SUSP) << std::hex << outcome.istr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Usb, UsbFailures,
    testing::Values(NotEnumerated{"Usb_silent",
                                  "the device did not enumerate: GET_DESCRIPTOR (device, 8 bytes) at "
                                  "address 0: no answer, after 3 bus resets"},
                    NotEnumerated{"Usb_bad_descriptor",
                                  "GET_DESCRIPTOR (device, 8 bytes) at address 0: wrong "
                                  "descriptor: bMaxPacketSize0 is 7"},
                    NotEnumerated{"Usb_stuck",
                                  "GET_DESCRIPTOR (device, 8 bytes) at address 0: the device answered "
                                  "NAK past the 500.000 ms a host allows"}),
    [](const testing::TestParamInfo<NotEnumerated>& info) { return std::string(info.param.image).substr(4); });

// USBPRE 1 with the PLL at 72 MHz: USBCLK 72 MHz, a firmware fault.
TEST(UsbClock, LeavingResetAtAnotherRateThan48MHzIsAFault) {
  const Outcome outcome = run("Usb_clock", false);
  EXPECT_EQ(outcome.end, rig::RunEnd::Fault);
  EXPECT_NE(outcome.fault.find("USBCLK at 72.000 MHz: it needs 48 MHz"), std::string::npos) << outcome.fault;
}

// Without a host nothing happens on the bus: the firmware sleeps on.
TEST(UsbCdc, NoHostNoTraffic) {
  const board::ElfImage elf = board::ElfImage::load(test_image("Usb_cdc"));
  rig::Rig rig(elf);
  EXPECT_EQ(rig.usb(), nullptr);
  EXPECT_EQ(rig.run(board::millis(300), board::millis(100)), rig::RunEnd::Idle);
  EXPECT_EQ(rig.board().read_word(elf.symbol("record")->address), 0u);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --serial USB= and --serial-in USB= as for a USART; the log the same in
// fast and exact mode.
TEST(UsbCommand, SerialUsbCarriesTheCdcData) {
  const auto& directory = process_directory("usb-command");
  {
    std::ofstream in(directory / "in.txt", std::ios::binary);
    in << "echo me\n";
  }
  const std::string arguments = "run " + test_image("Usb_cdc") + " --run-for 400ms --serial-in USB=in.txt";
  const CommandResult fast = run_sim(arguments + " --serial USB=out.txt", directory);
  EXPECT_EQ(fast.status, 0) << fast.errors;
  EXPECT_EQ(read_file(directory / "out.txt"), "echo me\n");
  EXPECT_NE(fast.output.find("usb: configured: CDC-ACM"), std::string::npos) << fast.output;
  EXPECT_NE(fast.output.find("USB: echo me"), std::string::npos) << fast.output;
  const CommandResult exact = run_sim(arguments + " --exact", directory);
  EXPECT_EQ(exact.output, fast.output);
}

TEST(UsbCommand, BadValuesAndFailedEnumerations) {
  const auto& directory = process_directory("usb-command-cases");
  expect_command_cases(
      {
          {"UsbWithoutFile", "run " + test_image("Usb_cdc") + " --serial USB=", 2, {"--serial", "no file named"}},
          {"NotAPort",
           "run " + test_image("Usb_cdc") + " --serial USB1=out.txt",
           2,
           {"--serial", "'USB1' is not USART1, USART2, USART3 or USB"}},
          {"BadStart", "run " + test_image("Usb_cdc") + " --serial-in USB=in.txt@soon", 2, {"--serial-in", "soon"}},
          {"Silent",
           "run " + test_image("Usb_silent") + " --serial USB=out.txt",
           1,
           {"USB: the device did not enumerate: GET_DESCRIPTOR (device, 8 bytes) at address 0: no answer"}},
          {"CutShort",
           "run " + test_image("Usb_stuck") + " --serial USB=out.txt --run-for 300ms",
           0,
           {"USB: the device was not configured when the run ended: GET_DESCRIPTOR (device, 8 bytes) at address 0 "
            "under way"}},
      },
      directory);
}

}  // namespace
}  // namespace vistrel::test
