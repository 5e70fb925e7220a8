// Images in the shape of ordinary applications for the board, judged by
// what a board on the desk shows: the LED's blink, the lines on the serial
// console, an LED's PWM brightening step by step, and an image written in
// the habits of portable Cortex-M code. The EXTI button and the
// interrupt-driven serial ring are the pins' and peripherals' images.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::millis;

PinOutcome run(const std::string& name, bool exact, Picoseconds until) { return run_pin_image(name, exact, {}, until); }

class ApplicationImages : public testing::TestWithParam<const char*> {};

TEST_P(ApplicationImages, ShowTheSameInBothModes) {
  const PinOutcome fast = run(GetParam(), false, millis(1'200));
  const PinOutcome exact = run(GetParam(), true, millis(1'200));
  EXPECT_EQ(fast.fault, "");
  EXPECT_NE(fast.end, rig::RunEnd::Fault);
  expect_same_pins(fast, exact);
}

INSTANTIATE_TEST_SUITE_P(Applications, ApplicationImages,
                         testing::Values("Apps_timer_blink", "Apps_printf", "Apps_pwm_led", "Portable"));

// The LED toggles every 500 ms from TIM3's update interrupt.
TEST(Applications, BlinkFromATimerInterrupt) {
  const PinOutcome outcome = run("Apps_timer_blink", false, millis(2'200));
  EXPECT_EQ(outcome.end, rig::RunEnd::TimeLimit);
  const auto led = outcome.pins.of('C', 13);
  ASSERT_EQ(led.size(), 5u);  // configured off (high), then four toggles
  EXPECT_TRUE(led[0].second);
  for (std::size_t i = 1; i < led.size(); ++i) {
    EXPECT_EQ(led[i].second, i % 2 == 0);
    if (i > 1) {
      EXPECT_EQ(led[i].first - led[i - 1].first, millis(500));
    }
  }
}

// printf's lines, with the tick its delays count.
TEST(Applications, PrintfPolledOnTxe) {
  const PinOutcome outcome = run("Apps_printf", false, millis(1'000));
  EXPECT_EQ(outcome.end, rig::RunEnd::Idle);
  EXPECT_EQ(outcome.serial,
            "Hello World!\r\n"
            "n=-1 tick=1 id=0x0000beee ok!\r\n"
            "n=0 tick=13 id=0x0000beef ok!\r\n"
            "n=1 tick=25 id=0x0000bef0 ok!\r\n"
            "n=2 tick=37 id=0x0000bef1 ok!\r\n");
}

// PB6's pulses widen by 50 us every ten 1 ms periods, each CCR1 written at
// an update taking effect at the next one. The first pulse begins with the
// output's enable, before the counter starts.
TEST(Applications, PwmDimmedLedBrightens) {
  const PinOutcome outcome = run("Apps_pwm_led", false, millis(100));
  std::vector<double> highs_us;
  std::optional<Picoseconds> rose;
  for (const auto& [time, level] : outcome.pins.of('B', 6)) {
    if (level) rose = time;
    if (!level && rose) highs_us.push_back(static_cast<double>(time - *rose) / 1e6);
  }
  ASSERT_GE(highs_us.size(), 90u);
  for (std::size_t i = 1; i < 90; ++i)
    EXPECT_NEAR(highs_us[i], 50.0 * static_cast<double>(1 + (i - 1) / 10), 1e-6) << i;
}

// The device header's own functions and blocks at work: SystemCoreClock and
// SysTick_Config's 1 ms tick at the lowest priority, the priorities set
// through the NVIC read back, an interrupt pended and cleared, the tick held
// back while the interrupts are masked and taken once they are not; PC13
// toggled every 100 ms from TIM2's interrupt, and a button on PB1 through
// AFIO's port selection and EXTI line 1, each press at its tick.
TEST(Applications, PortableCortexCodeOnTheDeviceHeader) {
  const cli::PinDrive button = cli::parse_drive("PB1=1@300ms,0@310ms,1@650ms,0@660ms");
  const PinOutcome outcome = run_pin_image("Portable", false, {button}, millis(2'000));
  EXPECT_EQ(outcome.end, rig::RunEnd::Idle);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_TRUE(outcome.ignored.empty());

  std::istringstream serial(outcome.serial);
  std::string clock, priorities, pending, masked, press[2], done;
  std::getline(serial, clock);
  std::getline(serial, priorities);
  std::getline(serial, pending);
  std::getline(serial, masked);
  std::getline(serial, press[0]);
  std::getline(serial, press[1]);
  std::getline(serial, done);
  EXPECT_EQ(clock, "clock 72000000\r");
  EXPECT_EQ(priorities, "priorities 1 2 15 0\r");  // EXTI1, TIM2, SysTick, and SysTick_Config's 0
  EXPECT_EQ(pending, "pending 1 0\r");
  EXPECT_EQ(masked, "masked 1 0 1\r");  // PRIMASK, ticks while masked, ticks once unmasked
  EXPECT_EQ(done, "done 10 2\r");
  // The tick starts a few milliseconds after reset and loses two while
  // masked: each press a little before its time, the two 350 ticks apart.
  unsigned at[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(std::sscanf(press[i].c_str(), "press %u", &at[i]), 1) << press[i];
  }
  EXPECT_GT(at[0], 290u);
  EXPECT_LE(at[0], 300u);
  EXPECT_EQ(at[1] - at[0], 350u);

  const auto led = outcome.pins.of('C', 13);
  ASSERT_EQ(led.size(), 11u);  // configured low, then ten toggles
  EXPECT_FALSE(led[0].second);
  for (std::size_t i = 1; i < led.size(); ++i) {
    EXPECT_EQ(led[i].second, i % 2 == 1);
    if (i > 1) {
      EXPECT_EQ(led[i].first - led[i - 1].first, millis(100));
    }
  }
}

}  // namespace
}  // namespace vistrel::test
