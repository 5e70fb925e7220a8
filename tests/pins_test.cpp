// The pins and the system peripherals as drivers use them: external
// interrupts on selected edges with PR cleared by writing 1, the debug port's
// pins released by AFIO, the configuration lock, both watchdogs resetting a
// firmware that stops feeding them with the reset flag to show for it, and
// the system registers. Each image runs on the board in both modes, judged
// by what it shows on its pins and what it read.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

using Outcome = PinOutcome;

// The button of the EXTI image: pressed at 5 ms and 10 ms, then bouncing at 20 ms.
const cli::PinDrive kButton = cli::parse_drive("PA0=0@0ms,1@5ms,0@6ms,1@10ms,0@12ms,1@20ms,0@20.002ms,1@20.004ms");

Outcome run(const std::string& name, bool exact, const std::vector<cli::PinDrive>& drives = {}) {
  return run_pin_image(name, exact, drives, millis(1'000));
}

class PinImages : public testing::TestWithParam<const char*> {};

TEST_P(PinImages, ShowTheSameInBothModes) {
  const std::vector<cli::PinDrive> drives = {kButton};
  const Outcome fast = run(GetParam(), false, drives);
  const Outcome exact = run(GetParam(), true, drives);
  EXPECT_EQ(fast.fault, "");
  EXPECT_NE(fast.end, rig::RunEnd::Fault);
  expect_same_pins(fast, exact);
  ASSERT_EQ(fast.resets.size(), exact.resets.size());
  for (std::size_t i = 0; i < fast.resets.size(); ++i) {
    EXPECT_EQ(fast.resets[i].time, exact.resets[i].time);
    EXPECT_EQ(fast.resets[i].cause, exact.resets[i].cause);
  }
}

INSTANTIATE_TEST_SUITE_P(Pins, PinImages,
                         testing::Values("Pins_exti", "Pins_event", "Pins_blink", "Pins_swj", "Pins_lock", "Pins_iwdg",
                                         "Pins_wwdg", "Pins_system", "Pins_watchdogs"));

// What each image read of the registers, word by word.
TEST(PinRegisters, ReadAsDriversExpect) {
  struct Case {
    const char* image;
    std::vector<std::uint32_t> results;  // the first words of `results`
  };
  const std::vector<Case> cases = {
      // falls on PB1 only; SWIER masked pends nothing; PR cleared by 1, not 0, and SWIER with it
      {"Pins_exti", {3, 0, 0x4, 0x4, 0, 0, 1}},
      // PB4 held up by the debug port, PB3 floating; released, both outputs at 0
      {"Pins_swj", {0x10, 0}},
      // LCKK 0 on the sequence's read, 1 after; PA1's nibble kept; PB0's sequence broken
      {"Pins_lock", {0x2, 0x1'0002, 0x4444'4424, 0x1'0002, 0x1, 0x4444'4444}},
      // PORRSTF, PINRSTF and IWDGRSTF; RMVF clears them; the second boot
      {"Pins_iwdg", {0x2C00'0000, 0, 2}},
      {"Pins_wwdg", {0x4C00'0000, 0, 2}},
      // SFTRSTF beside the power-on flags; IDCODE, 64 KiB, the unique ID; a port reset
      // by APB2RSTR; PWR_CR read 0 with its clock off; APB1ENR's implemented bits
      {"Pins_system",
       {0x1C00'0000, 0x2003'6410, 64, 0x0668'FF34 ^ 0x3437'4E43 ^ 0x4316'2145, 0x4444'4444, 0, 0x100, 0x1AE6'4807}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const Outcome outcome = run(c.image, false, {kButton});
    ASSERT_GE(outcome.results.size(), c.results.size());
    EXPECT_EQ(std::vector<std::uint32_t>(outcome.results.begin(), outcome.results.begin() + c.results.size()),
              c.results);
  }
}

// Each rising edge of the button pends EXTI0, whose handler toggles the LED
// within microseconds, or as an event wakes the core from WFE to do the
// same, pending nothing; falling edges do neither, and an undriven PA0
// rests on its pull-down.
TEST(Exti, TakesTheSelectedEdgesOfADrivenPin) {
  const std::vector<Picoseconds> rises = {millis(5), millis(10), millis(20), millis(20) + micros(4)};
  for (const char* image : {"Pins_exti", "Pins_event"}) {
    SCOPED_TRACE(image);
    const Outcome pressed = run(image, false, {kButton});
    const auto led = pressed.pins.of('C', 13);
    ASSERT_EQ(led.size(), rises.size() + 1);  // configured, then a toggle a press
    for (std::size_t i = 0; i < rises.size(); ++i) {
      EXPECT_GT(led[i + 1].first, rises[i]);
      EXPECT_LT(led[i + 1].first, rises[i] + micros(2));
    }
    EXPECT_EQ(pressed.presses, rises.size());
    EXPECT_EQ(run(image, false).presses, 0u);
  }
  EXPECT_EQ(run("Pins_event", false, {kButton}).results[0], 0u);  // EXTI_PR
}

// The cases image, idle after SystemInit, for the test to call case by case.
std::unique_ptr<TestRig> cases() {
  return std::make_unique<TestRig>(std::string(VISTREL_FIRMWARE_DIR) + "/Pins_cases.elf");
}

// Single edges: PR after a rise of three looped pins, a fall, a rise again.
// EXTI1 takes falls only, EXTI2 rises only, EXTI5 both.
TEST(Exti, EachLineTakesOnlyTheEdgesItSelects) {
  const auto rig = cases();
  rig->call("exti_edges", {});
  EXPECT_EQ(rig->read_symbol("results", 4), 1u << 2 | 1u << 5);
  const auto results = rig->board().image().symbol("results");
  EXPECT_EQ(rig->board().read_word(results->address + 4), 1u << 1 | 1u << 5);
  EXPECT_EQ(rig->board().read_word(results->address + 8), 1u << 2 | 1u << 5);
}

// BSRR with BS1 and BR1 both set: the set wins, from high or from low, in
// ODR and on the pin.
TEST(Gpio, BsrrSettingAndResettingAPinSetsIt) {
  const auto rig = cases();
  for (const std::uint32_t high_before : {1u, 0u}) {
    SCOPED_TRACE(high_before);
    PinTrace pins;
    rig->board().add_pin_listener(&pins);
    rig->call("set_and_reset", {high_before});
    rig->board().remove_pin_listener(&pins);
    EXPECT_EQ(rig->board().returned_value() >> 1 & 1, 1u);
    const auto pa1 = pins.of('A', 1);
    ASSERT_FALSE(pa1.empty());
    EXPECT_TRUE(pa1.back().second);
  }
}

using PinSet = std::set<std::pair<char, int>>;

// The pins that went `level` and back within `within` during a call.
PinSet pulsed(const PinTrace& trace, bool level, Picoseconds within) {
  PinSet found;
  std::map<std::pair<char, int>, Picoseconds> went;
  for (const board::PinEvent& e : trace.events) {
    const std::pair<char, int> pin{e.port, e.pin};
    if (e.level == level) {
      went[pin] = e.time;
    } else if (const auto it = went.find(pin); it != went.end()) {
      if (e.time - it->second <= within) found.insert(pin);
      went.erase(it);
    }
  }
  return found;
}

// Every remap of MAPR the board implements moves its peripheral's pins: each
// timer's four channels forced high for a moment, each USART's TX sending
// 0x00, on the pins the remap gives them and no others.
TEST(Afio, EveryRemapMovesItsPeripheralsPins) {
  struct Case {
    const char* what;
    const char* function;
    std::uint32_t unit, mapr;
    PinSet pins;
  };
  const std::vector<Case> table = {
      {"TIM1", "timer_pins", 1, 0, {{'A', 8}, {'A', 9}, {'A', 10}, {'A', 11}}},
      {"TIM1 partial: the channels stay", "timer_pins", 1, 1u << 6, {{'A', 8}, {'A', 9}, {'A', 10}, {'A', 11}}},
      {"TIM1 full: port E, not in the package", "timer_pins", 1, 3u << 6, {}},
      {"TIM2", "timer_pins", 2, 0, {{'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}}},
      {"TIM2 partial 1", "timer_pins", 2, 1u << 8, {{'A', 15}, {'B', 3}, {'A', 2}, {'A', 3}}},
      {"TIM2 partial 2", "timer_pins", 2, 2u << 8, {{'A', 0}, {'A', 1}, {'B', 10}, {'B', 11}}},
      {"TIM2 full", "timer_pins", 2, 3u << 8, {{'A', 15}, {'B', 3}, {'B', 10}, {'B', 11}}},
      {"TIM3", "timer_pins", 3, 0, {{'A', 6}, {'A', 7}, {'B', 0}, {'B', 1}}},
      {"TIM3 partial", "timer_pins", 3, 2u << 10, {{'B', 4}, {'B', 5}, {'B', 0}, {'B', 1}}},
      {"TIM3 full", "timer_pins", 3, 3u << 10, {{'C', 6}, {'C', 7}, {'C', 8}, {'C', 9}}},
      {"TIM4", "timer_pins", 4, 0, {{'B', 6}, {'B', 7}, {'B', 8}, {'B', 9}}},
      {"TIM4 remapped", "timer_pins", 4, 1u << 12, {{'D', 12}, {'D', 13}, {'D', 14}, {'D', 15}}},
      {"USART1", "usart_pins", 1, 0, {{'A', 9}}},
      {"USART1 remapped", "usart_pins", 1, 1u << 2, {{'B', 6}}},
      {"USART2", "usart_pins", 2, 0, {{'A', 2}}},
      {"USART2 remapped", "usart_pins", 2, 1u << 3, {{'D', 5}}},
      {"USART3", "usart_pins", 3, 0, {{'B', 10}}},
      {"USART3 partial", "usart_pins", 3, 1u << 4, {{'C', 10}}},
      {"USART3 full", "usart_pins", 3, 3u << 4, {{'D', 8}}},
  };
  const auto rig = cases();
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    PinTrace pins;
    rig->board().add_pin_listener(&pins);
    rig->call(c.function, {c.unit, c.mapr});
    rig->board().remove_pin_listener(&pins);
    const bool timer = std::string(c.function) == "timer_pins";
    // a forced pulse lasts a few instructions; nine bits of 16 or 32 cycles, 2 or 4 us
    EXPECT_EQ(pulsed(pins, timer, timer ? micros(1) : micros(10)), c.pins);
  }
}

// Pulses on PB3, PB4 and PA15 show only after SWJ_CFG releases them, and the
// release written with AFIO's clock off is ignored and reported.
TEST(Afio, TheDebugPortKeepsItsPinsUntilReleased) {
  const Outcome outcome = run("Pins_swj", false);
  for (const auto& [port, pin] : {std::pair{'B', 3}, std::pair{'B', 4}, std::pair{'A', 15}}) {
    SCOPED_TRACE(std::string(1, port) + std::to_string(pin));
    const auto changes = outcome.pins.of(port, pin);
    // released as an output at 0, then the one pulse written after
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].second, false);
    EXPECT_EQ(changes[1].second, true);
    EXPECT_EQ(changes[2].second, false);
  }
  ASSERT_EQ(outcome.ignored.size(), 1u);
  EXPECT_EQ(outcome.ignored[0], "AFIO's clock is off: APB2ENR AFIOEN is clear");
}

// The watchdogs reset the firmware when it stops feeding them: the
// independent one 20 ms after the last reload, the window one at the count
// after its fourth early wakeup, 4 * 63 + 1 counts of 4096 * 8 PCLK1 cycles.
TEST(Watchdogs, ResetAFirmwareThatStopsFeedingThem) {
  const Outcome independent = run("Pins_iwdg", false);
  const auto feeds = independent.pins.of('C', 13);
  ASSERT_EQ(feeds.size(), 7u);  // configured, five toggles, configured again after the reset
  ASSERT_EQ(independent.resets.size(), 1u);
  EXPECT_EQ(independent.resets[0].cause, board::ResetCause::IndependentWatchdog);
  EXPECT_GE(independent.resets[0].time, feeds[5].first + millis(20) - micros(1));
  EXPECT_LE(independent.resets[0].time, feeds[5].first + millis(20) + micros(1));

  const Outcome window = run("Pins_wwdg", false);
  ASSERT_EQ(window.resets.size(), 1u);
  EXPECT_EQ(window.resets[0].cause, board::ResetCause::WindowWatchdog);
  const Picoseconds count = 4096 * 8 * board::kPicosPerMicro / 36;
  EXPECT_GT(window.resets[0].time, millis(2) + 253 * count);
  EXPECT_LT(window.resets[0].time, millis(3) + 253 * count);
}

// A watchdog case a boot, each marked by a rise of PC13: the independent
// watchdog resets (RLR + 1) counts of LSI / (4 << PR) after it starts, 256
// for PR 6 and 7; the window watchdog resets at once on a refresh while its
// counter is above W, and takes a refresh at W or below it, resetting only
// 64 counts of 4096 PCLK1 cycles later when the counter passes 0x40.
TEST(Watchdogs, ThePrescalersAndTheWindowDecideWhenTheyReset) {
  struct Case {
    const char* what;
    board::ResetCause cause;
    Picoseconds after;  // the mark
  };
  constexpr Picoseconds kLsi = millis(1) / 40;  // 25 us
  const Picoseconds count = 4096 * board::kPicosPerMicro / 36;
  const std::vector<Case> table = {
      {"IWDG PR 0", board::ResetCause::IndependentWatchdog, 4 * 4 * kLsi},
      {"IWDG PR 1", board::ResetCause::IndependentWatchdog, 4 * 8 * kLsi},
      {"IWDG PR 2", board::ResetCause::IndependentWatchdog, 4 * 16 * kLsi},
      {"IWDG PR 3", board::ResetCause::IndependentWatchdog, 4 * 32 * kLsi},
      {"IWDG PR 4", board::ResetCause::IndependentWatchdog, 4 * 64 * kLsi},
      {"IWDG PR 5", board::ResetCause::IndependentWatchdog, 4 * 128 * kLsi},
      {"IWDG PR 6", board::ResetCause::IndependentWatchdog, 4 * 256 * kLsi},
      {"IWDG PR 7", board::ResetCause::IndependentWatchdog, 4 * 256 * kLsi},
      {"WWDG refreshed at 0x51, above W", board::ResetCause::WindowWatchdog, 0},
      {"WWDG refreshed at 0x50, W itself", board::ResetCause::WindowWatchdog, 64 * count},
      {"WWDG refreshed at 0x41, below W", board::ResetCause::WindowWatchdog, 64 * count},
  };
  const Outcome outcome = run("Pins_watchdogs", false);
  std::vector<Picoseconds> marks;
  for (const auto& [time, level] : outcome.pins.of('C', 13))
    if (level) marks.push_back(time);
  ASSERT_EQ(outcome.resets.size(), table.size());
  ASSERT_EQ(marks.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].what);
    EXPECT_EQ(outcome.resets[i].cause, table[i].cause);
    // the mark is a few instructions from the start or the refresh
    EXPECT_NEAR(static_cast<double>(outcome.resets[i].time - marks[i]), static_cast<double>(table[i].after),
                static_cast<double>(micros(1)));
  }
}

}  // namespace
}  // namespace vistrel::test
