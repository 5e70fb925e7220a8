// A project in the shape of a generated HAL one (tests/firmware/hal_project/):
// HAL_Init's tick, the clock tree brought to 72 MHz through the PLL with every
// wait bounded by the tick, the RTC set up through the backup domain, an
// LM75 read on I2C1 in the library's flag sequence, and PC13's LED toggled
// around a HAL_Delay that polls the tick's count. Judged by what a Blue Pill
// shows: the console's lines and the LED, the same in both modes.
#include <gtest/gtest.h>

#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::millis;

constexpr Picoseconds kRunFor = millis(3'200);

struct HalRun {
  const char* name;
  std::vector<std::string> parts;
  bool crystal;
  std::string serial;  // what USART1 sends in the first 3.2 s
  // SDA at each rise of SCL in the first read, a byte and its acknowledge
  // (0: acknowledged) a group
  std::string first_read;
  std::string fault;  // how the report of the firmware's fault begins, "" for none
};

void PrintTo(const HalRun& run, std::ostream* out) { *out << run.name; }

PinOutcome run(const HalRun& hal, bool exact) {
  rig::RigOptions options;
  options.board.exact = exact;
  options.board.hse_starts = hal.crystal;
  return run_pin_image("HalProject", options, {}, kRunFor, hal.parts);
}

// The LED lit (PC13 low) as its pin is configured, toggled at once, then
// after each HAL_Delay(500): 501 ticks from the one it starts in. Every
// second toggle follows a line on the console, which runs into the next
// tick: toggles two apart are 1003 ticks apart, at the same point of a tick.
void expect_blink(const std::vector<std::pair<Picoseconds, bool>>& led) {
  ASSERT_EQ(led.size(), 8u);
  for (std::size_t i = 0; i < led.size(); ++i) EXPECT_EQ(led[i].second, i % 2 == 1) << i;
  EXPECT_LT(led[1].first - led[0].first, millis(1));
  EXPECT_NEAR(static_cast<double>(led[2].first - led[1].first), 500.8e9, 0.2e9);
  for (std::size_t i = 4; i < led.size(); i += 2)
    EXPECT_NEAR(static_cast<double>(led[i].first - led[i - 2].first), 1003e9, 1e6) << i;
}

// SDA at each rise of SCL on I2C1's pins (PB7, PB6) from the first start
// condition on, the first `groups` nine at a time: a byte and its
// acknowledge.
std::string clocked_bits(const PinTrace& pins, std::size_t groups) {
  std::string bits;
  bool scl = true, sda = true, started = false;
  for (const board::PinEvent& e : pins.events) {
    if (e.port != 'B') continue;
    if (e.pin == 7) {
      started = started || (scl && sda && !e.level);
      sda = e.level;
    }
    if (e.pin == 6 && e.level && !scl && started) bits += sda ? '1' : '0';
    if (e.pin == 6) scl = e.level;
  }
  std::string grouped;
  for (std::size_t i = 0; i < groups * 9 && i < bits.size(); ++i) {
    if (i > 0 && i % 9 == 0) grouped += ' ';
    grouped += bits[i];
  }
  return grouped;
}

class HalProject : public testing::TestWithParam<HalRun> {};

TEST_P(HalProject, ShowsWhatABluePillShows) {
  const HalRun& hal = GetParam();
  const PinOutcome fast = run(hal, false);
  const PinOutcome exact = run(hal, true);
  EXPECT_EQ(fast.serial, hal.serial);
  const std::size_t groups = (hal.first_read.size() + 1) / 10;
  EXPECT_EQ(clocked_bits(fast.pins, groups), hal.first_read);
  EXPECT_TRUE(fast.ignored.empty());
  expect_same_pins(fast, exact);
  EXPECT_EQ(exact.skipped, 0u);
  if (!hal.fault.empty()) {
    EXPECT_EQ(fast.fault.rfind(hal.fault, 0), 0u) << fast.fault;
    EXPECT_NE(fast.fault.find("in main: interrupts masked by PRIMASK, waiting for ever"), std::string::npos);
    EXPECT_TRUE(fast.pins.of('C', 13).empty());
    return;
  }
  EXPECT_EQ(fast.fault, "");
  EXPECT_EQ(fast.end, rig::RunEnd::TimeLimit);
  expect_blink(fast.pins.of('C', 13));
  // HAL_Delay's poll of the tick's count is skipped from one tick to the
  // next: nearly every cycle of the run
  EXPECT_GT(fast.skipped, 72'000'000u * 3 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Runs, HalProject,
                         testing::Values(
                             // 0x48 to read, 0x19 acknowledged, 0x80 not: 25.5 C
                             HalRun{"Sensor",
                                    {"lm75@I2C1,celsius=25.5"},
                                    true,
                                    "12:00:01 25.5 C\r\n12:00:02 25.5 C\r\n12:00:03 25.5 C\r\n",
                                    "100100010 000110010 100000001",
                                    ""},
                             HalRun{"BelowZero",
                                    {"lm75@I2C1,celsius=-10"},
                                    true,
                                    "12:00:01 -10.0 C\r\n12:00:02 -10.0 C\r\n12:00:03 -10.0 C\r\n",
                                    "100100010 111101100 000000001",
                                    ""},
                             // nothing answers at 0x48: the address is not acknowledged
                             HalRun{"NoSensor",
                                    {"lm75@I2C1,address=0x49"},
                                    true,
                                    "12:00:01 no sensor\r\n12:00:02 no sensor\r\n12:00:03 no sensor\r\n",
                                    "100100011",
                                    ""},
                             // HSERDY never sets: HAL_RCC_OscConfig gives up after 100 ticks of 1 ms on
                             // HSI, and Error_Handler masks the interrupts and stops
                             HalRun{"NoCrystal", {}, false, "", "", "at 101.038 ms, "}),
                         [](const testing::TestParamInfo<HalRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::test
