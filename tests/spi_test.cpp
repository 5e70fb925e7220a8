// SPI1 in master mode and the parts --part attaches to its bus: images drive
// the bus as a register-level driver does and keep what they read; the tests
// look at that, at SCK and MOSI on the pins, at the flash's file after the
// run, and at the same run in exact mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rig/part.h"
#include "support/bus_run.h"
#include "support/command.h"

namespace vistrel::test {
namespace {

using board::Picoseconds;

// Port A's pins are those the tests look at.
BusOutcome run(const std::string& name, bool exact, const std::vector<std::string>& parts) {
  return run_bus_image(name, exact, parts, 'A');
}

// 8-bit MSB first, 16-bit, 8-bit LSB first in mode 3: each frame comes back;
// then two frames unread: OVR with RXNE, the first kept, SR then DR clears OVR.
TEST(SpiLoopback, FramesComeBackAsTheyWentOut) {
  const BusOutcome fast = run("Spi_loopback", false, {"loopback@SPI1"});
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(7), (std::vector<std::uint32_t>{0xA5, 0x3C, 0xBEEF, 0x81, 0x41, 0x11, 0}));
  expect_same_in_exact_mode("Spi_loopback", {"loopback@SPI1"}, fast);
}

// Nothing on the bus: MISO reads 1s.
TEST(SpiLoopback, AnEmptyBusReadsOnes) {
  const BusOutcome fast = run("Spi_loopback", false, {});
  EXPECT_EQ(fast.first(4), (std::vector<std::uint32_t>{0xFF, 0xFF, 0xFFFF, 0xFF}));
}

// BR 3 at PCLK2 72 MHz: an SCK period of 16 cycles, 8 rises a byte in mode 0,
// MOSI carrying 0xA5 MSB first at each rise.
TEST(SpiWaveform, OneByteLastsEightPeriodsOfPclk2Over16) {
  const BusOutcome fast = run("Spi_loopback", false, {"loopback@SPI1"});
  std::vector<board::PinEvent> rises;
  for (const board::PinEvent& e : fast.of(5))
    if (e.level) rises.push_back(e);
  ASSERT_GE(rises.size(), 8u);
  const double period_ps = 16 * 1e12 / 72e6;
  EXPECT_NEAR(static_cast<double>(rises[7].time - rises[0].time), 7 * period_ps, 2.0);
  const auto mosi = fast.of(7);
  unsigned byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    bool level = false;
    for (const board::PinEvent& e : mosi)
      if (e.time <= rises[static_cast<std::size_t>(bit)].time) level = e.level;
    byte = (byte << 1) | (level ? 1 : 0);
  }
  EXPECT_EQ(byte, 0xA5u);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// JEDEC ID, WEL after write enable, a page program wrapping within its page,
// WIP while it programs, then read and fast read; the file written back.
TEST(SpiFlash, IdProgramWithWipAndReadBack) {
  const auto& directory = process_directory("spi-flash");
  const std::string file = (directory / "flash.bin").string();
  std::filesystem::remove(file);
  const std::vector<std::string> parts = {"spi-flash@SPI1,cs=PA4,size=2MiB,file=" + file + ",create=yes"};
  const BusOutcome fast = run("Spi_flash", false, parts);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(5), (std::vector<std::uint32_t>{0xEF, 0x40, 0x15, 0x02, 0x03}));
  EXPECT_GT(fast.record[5], 0u) << "WIP was never seen set while programming";
  EXPECT_EQ(std::vector<std::uint32_t>(fast.record.begin() + 6, fast.record.begin() + 11),
            (std::vector<std::uint32_t>{0x00, 0x12, 0x13, 0x10, 0x11}));
  const auto bytes = read_file(file);
  ASSERT_EQ(bytes.size(), std::size_t{2} << 20);
  EXPECT_EQ(bytes[0x1FE], 0x10);
  EXPECT_EQ(bytes[0x101], 0x13);
  EXPECT_EQ(bytes[0x102], 0xFF);
  // WIP lasts the page program's 0.7 ms from the chip select's rise that
  // ended the program (the fourth command): the last status read that saw
  // it set began before, the first that saw it clear ended after.
  std::vector<Picoseconds> falls, rises;
  for (const board::PinEvent& e : fast.of(4)) {
    if (!e.level) falls.push_back(e.time);
    if (e.level && !falls.empty()) rises.push_back(e.time);
  }
  const auto polls = static_cast<std::size_t>(fast.record[5]);
  ASSERT_GE(rises.size(), 6 + polls);
  EXPECT_LT(falls[4 + polls] - rises[3], board::micros(700));
  EXPECT_GE(rises[5 + polls] - rises[3], board::micros(700));
  std::filesystem::remove(file);
  expect_same_in_exact_mode("Spi_flash", parts, fast);
}

// Eight bytes out on DMA1 channel 3 and back in on channel 2.
TEST(SpiDma, EightBytesThroughTheLoopback) {
  const BusOutcome fast = run("Spi_dma", false, {"loopback@SPI1"});
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(8), (std::vector<std::uint32_t>{1, 2, 3, 4, 0x55, 0xAA, 0xFE, 0x7F}));
  expect_same_in_exact_mode("Spi_dma", {"loopback@SPI1"}, fast);
}

// SPI2's interrupt feeding 16-bit frames on TXE and taking them on RXNE.
TEST(SpiInterrupts, Spi2SixteenBitFramesThroughTheLoopback) {
  const BusOutcome fast = run("Spi_interrupts", false, {"loopback@SPI2"});
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(4), (std::vector<std::uint32_t>{0x1234, 0xABCD, 0x0001, 0x8000}));
  expect_same_in_exact_mode("Spi_interrupts", {"loopback@SPI2"}, fast);
}

// Each SPI part and option refused, naming what is allowed.
TEST(SpiParts, BadOnesAreRefusedNamingTheOption) {
  expect_refused_parts({
      {"loopback@I2C1", "goes on SPI1 or SPI2"},
      {"lm75@SPI1", "goes on I2C1 or I2C2"},
      {"loopback@SPI1,cs=PA4", "no option cs for loopback"},
      {"spi-flash@SPI1", "cs=: expected the chip-select pin"},
      {"spi-flash@SPI1,cs=PE4", "cs=PE4: expected"},
      {"spi-flash@SPI1,cs=PA16", "cs=PA16: expected"},
      {"spi-flash@SPI1,cs=PA4,size=3MiB", "size=3MiB: expected a power of two"},
      {"spi-flash@SPI1,cs=PA4,size=lots", "size=lots"},
      {"spi-flash@SPI1,cs=PA4,size=1.5MiB", "size=1.5MiB: expected a power of two"},
      {"spi-flash@SPI1,cs=PA4,size=-2MiB", "size=-2MiB: expected a power of two"},
      {"spi-flash@SPI1,cs=PA4,create=yes", "create needs file"},
  });
}

// On the command line: a bad part exits 2 naming --part.
TEST(SpiCommand, BadPartsExitTwo) {
  expect_command_cases({
      {"no chip select", "run " + test_image("Spi_flash") + " --part spi-flash@SPI1", 2, {"--part", "cs="}},
      {"chip select on the bus's own pin",
       "run " + test_image("Spi_flash") + " --part spi-flash@SPI1,cs=PA5",
       2,
       {"--part", "SPI1's SCK or MOSI"}},
  });
}

}  // namespace
}  // namespace vistrel::test
