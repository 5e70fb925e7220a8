// I2C1 and I2C2 in master mode, and the parts --part attaches to their buses:
// images drive the bus as a register-level driver does and keep what they
// read; the tests look at that, at SCL and SDA on the pins, at the EEPROM's
// file after the run, and at the same run in exact mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "rig/part.h"
#include "support/bus_run.h"
#include "support/command.h"

namespace vistrel::test {
namespace {

using board::Picoseconds;

// Port B's pins are those the tests look at.
BusOutcome run(const std::string& name, bool exact, const std::vector<std::string>& parts) {
  return run_bus_image(name, exact, parts, 'B');
}

// The temperature as the LM75's register holds it: 9 bits of two's
// complement in D15:D7, half a degree a step.
double celsius(std::uint32_t reg) { return static_cast<std::int16_t>(reg) / 128 / 2.0; }

// What SCL and SDA (pins `scl` and `sda` of the port) carried, a
// transaction a line ended by its STOP or a repeated START: each byte in hex,
// '+' when acknowledged, '-' when not.
std::vector<std::string> transactions(const BusOutcome& outcome, int scl, int sda) {
  std::vector<std::string> found;
  std::string bits;
  bool in_transaction = false, scl_high = true, sda_high = true;
  const auto end = [&] {
    std::string line;
    for (std::size_t i = 0; i + 9 <= bits.size(); i += 9) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%s%02X%c", line.empty() ? "" : " ",
                    static_cast<unsigned>(std::stoul(bits.substr(i, 8), nullptr, 2)), bits[i + 8] == '0' ? '+' : '-');
      line += byte;
    }
    if (in_transaction && !line.empty()) found.push_back(line);
    bits.clear();
  };
  for (const board::PinEvent& e : outcome.pins) {
    if (e.pin == scl) {
      scl_high = e.level;
      if (e.level && in_transaction) bits += sda_high ? '1' : '0';
    } else if (e.pin == sda) {
      sda_high = e.level;
      if (!scl_high) continue;
      end();                      // SDA changing while SCL is high: a START or a STOP
      in_transaction = !e.level;  // falling: a START
    }
  }
  return found;
}

struct Lm75Case {
  const char* image;
  double celsius;
  std::uint32_t reg;
};

class Lm75Reads : public testing::TestWithParam<Lm75Case> {};

// Pointer write, a two-byte read with POS, a one-byte read, TOS after a
// repeated START, the bus free at the end; on SDA the master acknowledges
// each byte of a read but the last.
TEST_P(Lm75Reads, TheTemperatureInTwoBytesAndOne) {
  const Lm75Case& c = GetParam();
  char part[64];
  std::snprintf(part, sizeof part, "lm75@I2C2,address=0x48,celsius=%g", c.celsius);
  const BusOutcome fast = run(c.image, false, {part});
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(9), (std::vector<std::uint32_t>{1, 1, c.reg, 1, c.reg >> 8, 1, 1, 0x5000, 0}));
  EXPECT_DOUBLE_EQ(celsius(fast.record[2]), c.celsius);
  char two[16], one[16];
  std::snprintf(two, sizeof two, "91+ %02X+ %02X-", c.reg >> 8, c.reg & 0xFF);
  std::snprintf(one, sizeof one, "91+ %02X-", c.reg >> 8);
  EXPECT_EQ(transactions(fast, 10, 11), (std::vector<std::string>{"90+ 00+", two, one, "90+ 03+", "91+ 50+ 00-"}));
  expect_same_in_exact_mode(c.image, {part}, fast);
}

// I2c_lm75 reads two bytes in the reference manual's order (POS before the
// address, ACK cleared once ADDR is); I2c_lm75_pos_at_addr in a vendor
// library's (ACK cleared and POS set while ADDR holds SCL).
INSTANTIATE_TEST_SUITE_P(I2c, Lm75Reads,
                         testing::Values(Lm75Case{"I2c_lm75", 25.5, 0x1980}, Lm75Case{"I2c_lm75", -10.5, 0xF580},
                                         Lm75Case{"I2c_lm75", 125, 0x7D00},
                                         Lm75Case{"I2c_lm75_pos_at_addr", 25.5, 0x1980}));

// At 100 kHz a bit lasts 10 us: the address byte's nine SCL pulses after the
// START, SDA carrying 0x90 MSB first and the LM75's ACK.
TEST(I2cWaveform, OneByteLastsNineBitsAt100kHz) {
  const BusOutcome fast = run("I2c_lm75", false, {"lm75@I2C2"});
  // from the first fall after PE lets both lines go high: before it, the
  // pins' configuration shows them as their port does
  auto scl = fast.of(10), sda = fast.of(11);
  for (auto* line : {&scl, &sda}) {
    while (!line->empty() && !line->front().level) line->erase(line->begin());
    while (!line->empty() && line->front().level) line->erase(line->begin());
  }
  ASSERT_GE(scl.size(), 20u);
  ASSERT_GE(sda.size(), 2u);
  // START: SDA falls while SCL is high, SCL follows half a bit later
  EXPECT_FALSE(sda[0].level);
  EXPECT_FALSE(scl[0].level);
  EXPECT_EQ(scl[0].time - sda[0].time, board::micros(5));
  const auto sda_at = [&sda](Picoseconds t) {
    bool level = true;
    for (const board::PinEvent& e : sda)
      if (e.time <= t) level = e.level;
    return level;
  };
  unsigned byte = 0;
  for (int bit = 0; bit < 9; ++bit) {
    const board::PinEvent& rise = scl[static_cast<std::size_t>(1 + 2 * bit)];
    ASSERT_TRUE(rise.level);
    if (bit > 0) {
      EXPECT_EQ(rise.time - scl[static_cast<std::size_t>(2 * bit - 1)].time, board::micros(10));
    }
    byte = byte << 1 | (sda_at(rise.time) ? 1u : 0u);
  }
  EXPECT_EQ(byte, 0x90u << 1);  // 0x48 and write, then ACK low
  // the byte begins half a bit before its first rise, when DR is written
  EXPECT_EQ(scl[18].time - (scl[1].time - board::micros(5)), board::micros(90));
  EXPECT_FALSE(scl[18].level);
}

std::filesystem::path write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = process_directory("i2c") / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page write that wraps within the 8-byte page, ACK polling through the
// write cycle, a sequential read of the page; the file holds the new bytes.
TEST(I2cEeprom, PageWriteAckPollingAndReadBack) {
  std::vector<std::uint8_t> bytes(256, 0xFF);
  bytes[0x00] = 0x5A;
  for (std::uint8_t i = 0; i < 4; ++i) bytes[0x0A + i] = static_cast<std::uint8_t>(0x11 + i);
  const auto path = write_file("page.bin", bytes);
  const std::string part = "24c02@I2C1,address=0x50,file=" + path.string();
  const BusOutcome fast = run("I2c_eeprom", false, {part});
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(10), (std::vector<std::uint32_t>{0x5A, 1, 0xC3, 0xD4, 0x11, 0x12, 0x13, 0x14, 0xA1, 0xB2}));
  std::vector<std::uint8_t> expected = bytes;
  expected[0x0E] = 0xA1;
  expected[0x0F] = 0xB2;
  expected[0x08] = 0xC3;
  expected[0x09] = 0xD4;
  EXPECT_EQ(read_file(path), expected);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
  write_file("page.bin", bytes);
  expect_same_in_exact_mode("I2c_eeprom", {part}, fast);
}

// Nothing at the address: AF, the bus held (MSL, BUSY) until the STOP.
TEST(I2cNack, AnAddressNothingAnswers) {
  const BusOutcome fast = run("I2c_nack", false, {"24c02@I2C1"});
  ASSERT_EQ(fast.fault, "");
  ASSERT_GE(fast.record.size(), 4u);
  EXPECT_EQ(fast.record[0], 0x0400u);
  EXPECT_EQ(fast.record[1] & 3u, 3u);
  EXPECT_EQ(fast.record[2], 0u);
  EXPECT_EQ(fast.record[3], 0u);
  expect_same_in_exact_mode("I2c_nack", {"24c02@I2C1"}, fast);
}

// The event interrupt drives a write, the error interrupt meets a NACK, DMA
// with LAST reads four bytes, not acknowledging the last (SDA high at its
// ninth SCL pulse).
TEST(I2cInterruptsAndDma, AsAHalDrivesThem) {
  const std::vector<std::string> parts = {"24c02@I2C1"};
  const BusOutcome fast = run("I2c_interrupts_dma", false, parts);
  ASSERT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::Idle);
  EXPECT_EQ(fast.first(7), (std::vector<std::uint32_t>{1, 0x0400, 2, 0xFF, 0xFF, 0x77, 0xFF}));
  const auto scl = fast.of(6), sda = fast.of(7);
  ASSERT_GE(scl.size(), 2u);
  // the last rise of SCL before the STOP is the fourth byte's acknowledge bit
  const board::PinEvent& last_stop_rise = scl.back();
  const auto ack_rise = std::find_if(scl.rbegin() + 1, scl.rend(), [](const board::PinEvent& e) { return e.level; });
  ASSERT_NE(ack_rise, scl.rend());
  bool level = true;
  for (const board::PinEvent& e : sda)
    if (e.time <= ack_rise->time) level = e.level;
  EXPECT_TRUE(level) << "the last byte was acknowledged";
  EXPECT_TRUE(last_stop_rise.level);
  expect_same_in_exact_mode("I2c_interrupts_dma", parts, fast);
}

// A START with CR2.FREQ 0 asks for a bus rate the chip cannot time.
TEST(I2cMisuse, AStartWithoutFreqIsAFirmwareFault) {
  const BusOutcome fast = run("I2c_bad_rate", false, {});
  EXPECT_NE(fast.fault.find("I2C1 starts with CR2.FREQ 0"), std::string::npos) << fast.fault;
}

// Each I2C part and option refused, naming what is allowed.
TEST(I2cParts, BadOnesAreRefusedNamingTheOption) {
  expect_refused_parts({
      {"lm75", "KIND@BUS"},
      {"lm76@I2C1", "known: lm75, 24c01"},
      {"lm75@I2C3", "goes on I2C1 or I2C2"},
      {"lm75@I2C1,address=0x50", "address=0x50 is not a number from 0x48 to 0x4F"},
      {"lm75@I2C1,celsius=200", "celsius=200 is not a number from -55 to 125"},
      {"lm75@I2C1,colour=red", "no option colour for lm75"},
      {"lm75@I2C1,celsius", "expected NAME=VALUE"},
      {"lm75@I2C1,celsius=1,celsius=2", "celsius is given twice"},
      {"24c16@I2C1,address=0x51", "takes 8 addresses"},
      {"24c02@I2C1,create=yes", "create needs file"},
      {"24c02@I2C1,file=x,create=maybe", "create=maybe is neither yes nor no"},
  });
}

// On the command line: bad parts exit 2 before the run; the file is
// written back at the end.
TEST(I2cCommand, PartsFromTheCommandLine) {
  const auto& directory = process_directory("i2c-command");
  write_file("big.bin", std::vector<std::uint8_t>(257, 0));
  expect_command_cases(
      {
          // the option named once, before the value it refuses
          {"unknown kind",
           "run " + test_image("I2c_nack") + " --part lm99@I2C1",
           2,
           {"--part: lm99@I2C1: no part kind 'lm99'"}},
          {"missing file",
           "run " + test_image("I2c_nack") + " --part 24c02@I2C1,file=none.bin",
           2,
           {"none.bin", "create=yes"}},
          {"too large",
           "run " + test_image("I2c_nack") +
               " --part 24c02@I2C1,file=" + (process_directory("i2c") / "big.bin").string(),
           2,
           {"257 bytes, more than the part's 256"}},
          {"two at one address",
           "run " + test_image("I2c_nack") + " --part lm75@I2C1 --part lm75@I2C1",
           2,
           {"two parts answer to address 0x48"}},
      },
      directory);
  const CommandResult created =
      run_sim("run " + test_image("I2c_eeprom") + " --part 24c02@I2C1,file=new.bin,create=yes", directory);
  EXPECT_EQ(created.status, 0) << created.errors;
  const auto bytes = read_file(directory / "new.bin");
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes[0x0E], 0xA1);
  EXPECT_EQ(bytes[0x00], 0xFF);
}

}  // namespace
}  // namespace vistrel::test
