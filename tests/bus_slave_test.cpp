// I2C1/2 and SPI1/2 as slaves: images in the shapes slave drivers take
// (interrupt driven, polling, DMA) answer the controller parts; the tests
// look at what the images kept, at what the controllers report, at the
// lines on the pins and in the waveform, and at the same run in exact mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "rig/part.h"
#include "support/bus_run.h"
#include "support/command.h"

namespace vistrel::test {
namespace {

using board::Picoseconds;

struct SlaveCase {
  const char* name;
  const char* image;
  char port;  // the port of the peripheral's pins
  std::vector<std::string> parts;
  std::vector<std::string> reports;
  std::vector<std::uint32_t> record;
};

void PrintTo(const SlaveCase& c, std::ostream* out) { *out << c.name; }

class Slaves : public testing::TestWithParam<SlaveCase> {};

TEST_P(Slaves, AnswerTheirControllers) {
  const SlaveCase& c = GetParam();
  const BusOutcome fast = run_bus_image(c.image, false, c.parts, c.port);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.reports, c.reports);
  EXPECT_EQ(fast.first(c.record.size()), c.record);
  expect_same_in_exact_mode(c.image, c.parts, fast);
}

const std::string kRegisterWrite = "i2c-controller@I2C1,address=0x30,write=02A1B2,at=5ms";

INSTANTIATE_TEST_SUITE_P(
    Bus, Slaves,
    testing::Values(
        // OAR1, OAR2 with ENDUAL, the general call with ENGC, an address not
        // its own, a byte past the last register not acknowledged (ACK
        // cleared as the one before is taken); record: STOPFs, AFs, general
        // calls, DUALFs, the registers
        SlaveCase{
            "I2cInterrupts",
            "I2cSlave_interrupts",
            'B',
            {kRegisterWrite, "i2c-controller@I2C1,address=0x30,write=01,read=4,at=7ms",
             "i2c-controller@I2C1,address=0x31,write=05C5,at=9ms", "i2c-controller@I2C1,address=0x00,write=06,at=11ms",
             "i2c-controller@I2C1,address=0x32,write=01,at=13ms",
             "i2c-controller@I2C1,address=0x30,write=06AABBCC,at=15ms"},
            {"I2C1: 0x30: write 02 A1 B2 ack", "I2C1: 0x30: write 01 ack, read 11 A1 B2 14",
             "I2C1: 0x31: write 05 C5 ack", "I2C1: 0x00: write 06 ack", "I2C1: 0x32: address nack",
             "I2C1: 0x30: write 06 AA BB CC nack"},
            {4, 1, 1, 1, 0x10, 0x11, 0xA1, 0xB2, 0x14, 0xC5, 0xAA, 0xBB}},
        // late before each byte: BTF seen, SCL stretched, nothing lost
        SlaveCase{"I2cPolled",
                  "I2cSlave_polled",
                  'B',
                  {kRegisterWrite, "i2c-controller@I2C1,address=0x30,write=01,read=4,at=9ms,rate=400kHz"},
                  {"I2C1: 0x30: write 02 A1 B2 ack", "I2C1: 0x30: write 01 ack, read 11 A1 B2 14"},
                  {1, 0x10, 0x11, 0xA1, 0xB2, 0x14, 0x15, 0x16, 0x17}},
        // TRA 0 and the write's four bytes by channel 7; TRA 1 and four sent by channel 6
        SlaveCase{"I2cDma",
                  "I2cSlave_dma",
                  'B',
                  {"i2c-controller@I2C1,address=0x30,write=01020304,at=5ms",
                   "i2c-controller@I2C1,address=0x30,read=4,at=9ms"},
                  {"I2C1: 0x30: write 01 02 03 04 ack", "I2C1: 0x30: read C0 C1 C2 C3"},
                  {0, 0, 1, 2, 3, 4, 4, 0}},
        // hardware NSS, mode 0: the frames received, MISO fed by TXE's interrupt
        SlaveCase{"SpiInterrupts",
                  "SpiSlave_interrupts",
                  'A',
                  {"spi-controller@SPI1,send=DEADBEEF,at=5ms"},
                  {"SPI1: sent DE AD BE EF, read A0 A1 A2 A3"},
                  {0xDE, 0xAD, 0xBE, 0xEF, 0}},
        // SSM, mode 3, 16-bit LSB first; the second transfer unread: OVR, the
        // first frame kept, and with no reply written the shift register's
        // last frame received goes out again
        SlaveCase{"SpiPolled",
                  "SpiSlave_polled",
                  'B',
                  {"spi-controller@SPI2,cs=PB11,send=11223344,at=5ms,every=1ms,count=2,mode=3,bits=16,first=lsb"},
                  {"SPI2: sent 1122 3344, read 1234 5678", "SPI2: sent 1122 3344, read 9ABC 1122"},
                  {0x1122, 0x3344, 0x41, 0x1122, 0}},
        // mode 1 at 4 MHz, both directions by DMA
        SlaveCase{"SpiDma",
                  "SpiSlave_dma",
                  'A',
                  {"spi-controller@SPI1,send=0102030405060708,at=5ms,mode=1,rate=4MHz"},
                  {"SPI1: sent 01 02 03 04 05 06 07 08, read F0 E1 D2 C3 B4 A5 96 87"},
                  {1, 2, 3, 4, 5, 6, 7, 8}},
        // SPI2, which the image never enables, clocked all the same: MISO reads 1s
        SlaveCase{"SpiUnused",
                  "SpiSlave_dma",
                  'A',
                  {"spi-controller@SPI1,send=0102030405060708,at=5ms,mode=1", "spi-controller@SPI2,send=A5,at=6ms"},
                  {"SPI1: sent 01 02 03 04 05 06 07 08, read F0 E1 D2 C3 B4 A5 96 87", "SPI2: sent A5, read FF"},
                  {1, 2, 3, 4, 5, 6, 7, 8}},
        // a chip select that is not NSS leaves the slave out: MISO reads 1s
        SlaveCase{"SpiNotSelected",
                  "SpiSlave_interrupts",
                  'A',
                  {"spi-controller@SPI1,cs=PA3,send=DEADBEEF,at=5ms"},
                  {"SPI1: sent DE AD BE EF, read FF FF FF FF"},
                  {0}}),
    [](const testing::TestParamInfo<SlaveCase>& info) { return std::string(info.param.name); });

// At 400 kHz a bit lasts 2.5 us: the address byte and three bytes written,
// SCL on PB6 rising a period apart but where the chip holds it low: until
// the interrupt clears ADDR, and where the polled image is late.
TEST(I2cSlaveWaveform, TheControllersRateAndTheChipsStretching) {
  const auto periods = [](const BusOutcome& outcome) {
    std::vector<Picoseconds> rises, gaps;
    for (const board::PinEvent& e : outcome.of(6))
      if (e.level && e.time > board::millis(5)) rises.push_back(e.time);
    for (std::size_t i = 1; i < rises.size(); ++i) gaps.push_back(rises[i] - rises[i - 1]);
    return gaps;
  };
  const std::vector<std::string> parts = {"i2c-controller@I2C1,address=0x30,write=02A1B2,at=5ms,rate=400kHz"};
  const auto prompt = periods(run_bus_image("I2cSlave_interrupts", false, parts, 'B'));
  ASSERT_EQ(prompt.size(), 36u);  // 4 x 9 SCL pulses, then the STOP's rise
  for (std::size_t i = 0; i + 1 < prompt.size(); ++i) {
    if (i != 8) {
      EXPECT_EQ(prompt[i], board::micros(5) / 2) << i;
    }
  }
  EXPECT_GT(prompt[8], board::micros(5) / 2) << "SCL was not held while ADDR was set";
  const auto late = periods(run_bus_image("I2cSlave_polled", false, parts, 'B'));
  ASSERT_EQ(late.size(), 36u);
  EXPECT_GT(*std::max_element(late.begin(), late.end()), board::micros(20));
}

// The changes of the VCD's wire `name`: time in ns and level.
std::vector<std::pair<long long, bool>> wire(const std::string& vcd, const std::string& name) {
  std::istringstream in(vcd);
  std::string line, id;
  std::vector<std::pair<long long, bool>> changes;
  long long time = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, size, code, wire_name;
    words >> first;
    if (first == "$var" && (words >> size >> size >> code >> wire_name) && wire_name == name) id = code;
    if (!first.empty() && first[0] == '#') time = std::stoll(first.substr(1));
    if (!id.empty() && first.size() == id.size() + 1 && first.substr(1) == id && (first[0] == '0' || first[0] == '1'))
      changes.emplace_back(time, first[0] == '1');
  }
  return changes;
}

// The controller's chip select, SCK and MOSI, and the chip's MISO, in the
// waveform at 1 MHz: 32 SCK periods within the chip select's low, MOSI and
// MISO carrying the first byte each way at the rises.
TEST(SpiSlaveWaveform, TheControllersLinesAtItsRate) {
  const BusOutcome fast =
      run_bus_image("SpiSlave_interrupts", false, {"spi-controller@SPI1,send=DEADBEEF,at=5ms"}, 'A');
  const auto cs = wire(fast.vcd, "PA4"), sck = wire(fast.vcd, "PA5"), miso = wire(fast.vcd, "PA6"),
             mosi = wire(fast.vcd, "PA7");
  ASSERT_GE(cs.size(), 3u);
  EXPECT_EQ(cs[1], std::make_pair(5'000'000LL, false));
  EXPECT_EQ(cs[2], std::make_pair(5'033'000LL, true));
  std::vector<long long> rises;
  for (const auto& [time, level] : sck)
    if (level) rises.push_back(time);
  ASSERT_EQ(rises.size(), 32u);
  EXPECT_EQ(rises[0], 5'000'500LL);
  EXPECT_EQ(rises[31] - rises[0], 31'000LL);
  const auto byte_at = [&rises](const std::vector<std::pair<long long, bool>>& line) {
    unsigned byte = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      bool level = true;
      for (const auto& [time, value] : line)
        if (time <= rises[bit]) level = value;
      byte = byte << 1 | (level ? 1u : 0u);
    }
    return byte;
  };
  EXPECT_EQ(byte_at(mosi), 0xDEu);
  EXPECT_EQ(byte_at(miso), 0xA0u);
}

// A master's mode the slave is not set for is a firmware fault.
TEST(SpiSlaveMisuse, AModeTheSlaveIsNotSetFor) {
  const BusOutcome fast =
      run_bus_image("SpiSlave_interrupts", false, {"spi-controller@SPI1,send=DEADBEEF,at=5ms,mode=1"}, 'A');
  EXPECT_NE(fast.fault.find("SPI1 as a slave with CPOL 0 and CPHA 0 meets a master clocking SPI mode 1"),
            std::string::npos)
      << fast.fault;
}

// Each controller option out of its range, refused with what is allowed.
TEST(BusControllers, BadOptionsAreRefusedNamingTheOption) {
  expect_refused_parts({
      {"i2c-controller@I2C1", "address is needed"},
      {"i2c-controller@SPI1,address=0x30", "goes on I2C1 or I2C2"},
      {"i2c-controller@I2C1,address=0x80", "address=0x80 is not a number from 0x00 to 0x7F"},
      {"i2c-controller@I2C1,address=0x30,write=0G", "write=0G is not 1 to 255 bytes in hexadecimal"},
      {"i2c-controller@I2C1,address=0x30,read=300", "read=300 is not a number from 0 to 255"},
      // decimal or 0x hexadecimal, nothing else
      {"i2c-controller@I2C1,address=0x30,read=0x", "read=0x is not a number from 0x00 to 0xFF"},
      {"i2c-controller@I2C1,address=0x30,read= 5", "read= 5 is not a number"},
      {"i2c-controller@I2C1,address=0x30,at=0x10ms", "at=0x10ms is not a time"},
      {"i2c-controller@I2C1,address=0x30,at=5", "at=5 is not a time such as 5ms or 250us"},
      {"i2c-controller@I2C1,address=0x30,rate=5MHz", "rate=5MHz is not a rate such as 100kHz"},
      {"i2c-controller@I2C1,address=0x30,count=2", "count needs every"},
      {"i2c-controller@I2C1,address=0x00,read=1", "read needs an address other than"},
      {"i2c-controller@I2C1,address=0x30,send=01", "no option send for i2c-controller"},
      {"spi-controller@SPI1", "send is needed"},
      {"spi-controller@SPI1,send=ABC", "send=ABC is not 1 to 256 bytes in hexadecimal"},
      {"spi-controller@SPI1,send=", "send= is not 1 to 256 bytes in hexadecimal"},
      {"spi-controller@SPI1,send=AB,mode=4", "mode=4 is not a number from 0 to 3"},
      {"spi-controller@SPI1,send=AB,bits=12", "bits=12 is not one of 8, 16"},
      {"spi-controller@SPI1,send=AB,first=middle", "first=middle is not one of msb, lsb"},
      {"spi-controller@SPI1,send=AB,bits=16", "16-bit frames take an even number of bytes"},
      {"spi-controller@SPI1,send=AB,every=1us", "every is shorter than one transfer"},
      {"spi-controller@SPI1,send=AB,rate=20MHz", "rate=20MHz is not a rate"},
      {"spi-controller@SPI1,send=AB,cs=PE1", "cs=PE1: expected"},
  });
}

// On the command line: the reports are serial lines --expect-serial checks;
// bad controllers exit 2 before the run.
TEST(BusSlaveCommand, ReportsAreCheckedAndBadControllersExitTwo) {
  const std::string i2c = "run " + test_image("I2cSlave_interrupts") + " --part " + kRegisterWrite;
  const std::string spi =
      "run " + test_image("SpiSlave_interrupts") + " --part spi-controller@SPI1,send=DEADBEEF,at=5ms";
  expect_command_cases({
      {"I2C report expected", i2c + " --expect-serial 'write 02 A1 B2 ack'", 0, {"I2C1: 0x30: write 02 A1 B2 ack"}},
      {"SPI report expected", spi + " --expect-serial 'read A0 A1 A2 A3'", 0, {"SPI1: sent DE AD BE EF, read A0"}},
      {"a report not sent", spi + " --expect-serial 'read 00'", 4, {"--expect-serial", "read 00"}},
      {"a bad option", i2c + " --part i2c-controller@I2C1,address=0x30,every=soon", 2, {"--part", "every=soon"}},
      {"two SPI controllers", spi + " --part spi-controller@SPI1,send=01", 2, {"SPI1 has a controller already"}},
  });
}

}  // namespace
}  // namespace vistrel::test
