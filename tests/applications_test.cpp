// Images in the shape of ordinary applications for the board, judged by
// what a board on the desk shows: the LED's blink, the lines on the serial
// console, an LED's PWM brightening step by step. The EXTI button and the
// interrupt-driven serial ring are the pins' and peripherals' images.
#include <gtest/gtest.h>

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
                         testing::Values("Apps_timer_blink", "Apps_printf", "Apps_pwm_led"));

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

}  // namespace
}  // namespace vistrel::test
