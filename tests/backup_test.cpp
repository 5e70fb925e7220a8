// The backup domain and the CRC unit as drivers use them: the RTC counting
// seconds from LSE and raising its second and alarm interrupts at exact
// times, its counter and the backup registers kept across a system reset and
// cleared by a backup domain reset, and CRC-32 over words. Each image runs
// on the board in both modes, judged by its pins and what it read.
#include <gtest/gtest.h>

#include "board/chip/peripherals/rtc.h"
#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

PinOutcome run(const std::string& name, bool exact) { return run_pin_image(name, exact, {}, millis(4'000)); }

// CRC-32 as the unit computes it, byte by byte from each word's most
// significant byte: polynomial 0x04C11DB7, no reflection, from 0xFFFFFFFF.
std::uint32_t crc32_words(const std::vector<std::uint32_t>& words) {
  std::uint32_t crc = 0xFFFF'FFFF;
  for (const std::uint32_t word : words)
    for (int shift = 24; shift >= 0; shift -= 8) {
      crc ^= ((word >> shift) & 0xFF) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000'0000u) ? (crc << 1) ^ 0x04C1'1DB7u : crc << 1;
    }
  return crc;
}

class BackupImages : public testing::TestWithParam<const char*> {};

TEST_P(BackupImages, ShowTheSameInBothModes) {
  const PinOutcome fast = run(GetParam(), false);
  const PinOutcome exact = run(GetParam(), true);
  EXPECT_EQ(fast.fault, "");
  EXPECT_EQ(fast.ignored, exact.ignored);
  expect_same_pins(fast, exact);
  ASSERT_EQ(fast.resets.size(), exact.resets.size());
  for (std::size_t i = 0; i < fast.resets.size(); ++i) EXPECT_EQ(fast.resets[i].time, exact.resets[i].time);
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupImages,
                         testing::Values("Backup_seconds", "Backup_lsi", "Backup_overflow", "Backup_alarm",
                                         "Backup_reset", "Backup_refused", "Backup_crc"));

// What each image read, word by word.
TEST(BackupRegisters, ReadAsDriversExpect) {
  struct Case {
    const char* image;
    std::vector<std::uint32_t> results;  // the first words of `results`
  };
  const std::vector<Case> cases = {
      // CNT at each of three second interrupts
      {"Backup_seconds", {1, 2, 3}},
      {"Backup_lsi", {1, 2, 3}},
      // SECF and ALRF as CNT reaches ALR 0xFFFFFFFF; SECF and OWF as it wraps to 0
      {"Backup_overflow", {0x3, 0xFFFF'FFFF, 0x5, 0}},
      // CNT at the alarm, ALRF set then cleared by writing 0, the core woken
      {"Backup_alarm", {2, board::Rtc::ALRF, 0, 1}},
      // the mark kept; CRL after the reset: no flags, RTOFF, and RSF again from an RTCCLK
      // edge during the boot's millisecond for HSE; CNT kept;
      // BDCR: LSEON, LSERDY, RTCSEL LSE, RTCEN; after BDRST: DR1, BDCR, CNT 0, DIV its reset value
      {"Backup_reset", {0xA5A5, board::Rtc::RTOFF | board::Rtc::RSF, 1001, 0x8103, 0, 0, 0, 0x8000}},
      // CRH 0 with DBP clear; RTOFF 0 just after CNF is cleared; CNT 5 from configuration
      // mode, not 7 from outside it; CRH 0, written while RTOFF was 0; RTCSEL still LSE
      {"Backup_refused", {0, 0, 5, 0, 0x100}},
      // DR from CR.RESET, one word, the buffer; IDR kept through CR.RESET
      {"Backup_crc",
       {0xFFFF'FFFF, crc32_words({0x1234'5678}),
        crc32_words({0x0000'0000, 0xFFFF'FFFF, 0x04C1'1DB7, 0xDEAD'BEEF, 0x0000'0001}), 0x5A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const PinOutcome outcome = run(c.image, false);
    ASSERT_GE(outcome.results.size(), c.results.size());
    EXPECT_EQ(std::vector<std::uint32_t>(outcome.results.begin(), outcome.results.begin() + c.results.size()),
              c.results);
  }
}

// Each write the chip ignores is listed with why.
TEST(Rtc, WritesTheChipIgnoresAreListed) {
  const PinOutcome outcome = run("Backup_refused", false);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.ignored, (std::vector<std::string>{
                                 "the backup domain is write-protected: PWR_CR DBP is clear",
                                 "PRL, CNT and ALR are written only in configuration mode: CRL CNF is clear",
                                 "the RTC is busy with its last write: CRL RTOFF is 0",
                                 "RTCSEL stays as it is once set: only a backup domain reset (BDCR BDRST) changes it",
                             }));
}

// The test's own CRC agrees with the value the unit is known for.
TEST(Crc, TheWord0x12345678GivesItsKnownCrc) { EXPECT_EQ(crc32_words({0x1234'5678}), 0xDF8A'8A2Bu); }

// With PRL 32767 from the 32.768 kHz LSE, or 39999 from the 40 kHz LSI, the
// second interrupts come exactly one second apart.
TEST(Rtc, SecondInterruptsComeAtOneHertz) {
  for (const char* image : {"Backup_seconds", "Backup_lsi"}) {
    SCOPED_TRACE(image);
    const PinOutcome outcome = run(image, false);
    const auto led = outcome.pins.of('C', 13);
    ASSERT_EQ(led.size(), 4u);  // configured, then a toggle each interrupt
    EXPECT_EQ(led[2].first - led[1].first, millis(1'000));
    EXPECT_EQ(led[3].first - led[2].first, millis(1'000));
  }
}

// The alarm at CNT 2 comes two seconds after the configuration's write has
// landed (RTOFF 1 again, the toggle before WFI) and wakes the core from WFI
// into its handler within microseconds.
TEST(Rtc, AlarmThroughExti17WakesWfi) {
  const PinOutcome outcome = run("Backup_alarm", false);
  const auto led = outcome.pins.of('C', 13);
  ASSERT_EQ(led.size(), 3u);  // configured, toggled before WFI, by the alarm
  EXPECT_GT(led[2].first - led[1].first, millis(2'000));
  EXPECT_LT(led[2].first - led[1].first, millis(2'000) + micros(2));
}

// The system reset comes with CNT 1001, a second after the start, and the
// second boot finds it and the mark.
TEST(Rtc, CountSurvivesASystemReset) {
  const PinOutcome outcome = run("Backup_reset", false);
  ASSERT_EQ(outcome.resets.size(), 1u);
  EXPECT_EQ(outcome.resets[0].cause, board::ResetCause::Software);
  const auto led = outcome.pins.of('C', 13);
  ASSERT_GE(led.size(), 2u);
  EXPECT_GE(outcome.resets[0].time - led[1].first, millis(1'000) - micros(2));
  EXPECT_LE(outcome.resets[0].time - led[1].first, millis(1'000) + micros(2));
}

}  // namespace
}  // namespace vistrel::test
