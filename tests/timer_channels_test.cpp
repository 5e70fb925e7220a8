// The timers' capture/compare channels as drivers use them: PWM in both
// modes, edge- and centre-aligned, toggling on a match, CCR with and
// without its preload, TIM1's outputs held back until MOE, the compare
// interrupts, input capture of driven pulses through the filter and the
// prescaler and of the firmware's own pin, and a remap moving a channel's
// pin. Each image runs in both modes; the pins are judged in the trace.
#include <gtest/gtest.h>

#include "support/pin_images.h"

namespace vistrel::test {
namespace {

using board::micros;
using board::millis;

constexpr double kPicosPerMicro = 1e6;

// The capture image's inputs, once it has brought its clocks up (in about
// 2 ms): a 300 us pulse on PA0; on PA2 a 1 us glitch, then a 1 ms pulse;
// eight pulses on PA3.
const std::vector<cli::PinDrive> kPulses = {
    cli::parse_drive("PA0=0@0ms,1@4ms,0@4.3ms"),
    cli::parse_drive("PA2=0@0ms,1@5ms,0@5.001ms,1@6ms,0@7ms"),
    cli::parse_drive("PA3=0@0ms,1@8ms,0@8.1ms,1@8.2ms,0@8.3ms,1@8.4ms,0@8.5ms,1@8.6ms,0@8.7ms,"
                     "1@8.8ms,0@8.9ms,1@9ms,0@9.1ms,1@9.2ms,0@9.3ms,1@9.4ms,0@9.5ms"),
};

PinOutcome run(const std::string& name, bool exact) {
  return run_pin_image(name, exact, name == "Timers_capture" ? kPulses : std::vector<cli::PinDrive>{}, millis(14));
}

struct Pulse {
  double start_us;  // the rise
  double high_us;   // to the fall after it
};

// The pulses on a pin that rise from `from` on.
std::vector<Pulse> pulses(const PinTrace& trace, char port, int pin, Picoseconds from = 0) {
  std::vector<Pulse> found;
  std::optional<Picoseconds> rose;
  for (const auto& [time, level] : trace.of(port, pin)) {
    if (time < from) continue;
    if (level) {
      rose = time;
    } else if (rose) {
      found.push_back(
          {static_cast<double>(*rose) / kPicosPerMicro, static_cast<double>(time - *rose) / kPicosPerMicro});
      rose.reset();
    }
  }
  return found;
}

class TimerImages : public testing::TestWithParam<const char*> {};

TEST_P(TimerImages, ShowTheSameInBothModes) {
  const PinOutcome fast = run(GetParam(), false);
  const PinOutcome exact = run(GetParam(), true);
  EXPECT_EQ(fast.fault, "");
  EXPECT_NE(fast.end, rig::RunEnd::Fault);
  EXPECT_FALSE(fast.pins.events.empty());
  expect_same_pins(fast, exact);
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerImages, testing::Values("Timers_pwm", "Timers_capture", "Timers_remap"));

// Each output's pulses last and follow as its mode, CCR and ARR give them,
// to the cycle, once the counter runs: the first pulse or two are the
// set-up's, from the enabled output before the counter starts and the
// preloaded CCRs before UG loads them.
TEST(TimerOutputs, PulsesHaveTheDutyAndPeriodOfTheirMode) {
  struct Case {
    const char* what;
    char port;
    int pin;
    double high_us, period_us;
  };
  const std::vector<Case> cases = {
      {"TIM2 CH1 PWM mode 1", 'A', 0, 250, 1000},     {"TIM2 CH2 PWM mode 2", 'A', 1, 750, 1000},
      {"TIM3 CH1 centre-aligned", 'A', 6, 200, 1000}, {"TIM4 CH1 toggle", 'B', 6, 500, 1000},
      {"TIM1 CH1 PWM mode 1", 'A', 8, 2.5, 10},
  };
  const PinOutcome outcome = run("Timers_pwm", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Pulse> seen = pulses(outcome.pins, c.port, c.pin);
    ASSERT_GE(seen.size(), 5u);
    for (std::size_t i = 2; i < seen.size(); ++i) {
      EXPECT_NEAR(seen[i].high_us, c.high_us, 1e-6) << "pulse " << i;
      EXPECT_NEAR(seen[i].start_us - seen[i - 1].start_us, c.period_us, 1e-6) << "pulse " << i;
    }
  }
}

// CCR3 and CCR4 go from 100 to 600 in the fourth period, 300 us in: CH3's
// preload keeps the new value to the next period; CH4 compares it at once,
// so its pin rises in the middle of the period.
TEST(TimerOutputs, PreloadHoldsANewCcrToTheNextPeriod) {
  const PinOutcome outcome = run("Timers_pwm", false);
  // from the second period, whose start PA0 shows
  const Picoseconds second = static_cast<Picoseconds>(pulses(outcome.pins, 'A', 0).at(1).start_us * kPicosPerMicro);
  const std::vector<Pulse> preloaded = pulses(outcome.pins, 'A', 2, second);
  const std::vector<Pulse> direct = pulses(outcome.pins, 'A', 3, second);
  ASSERT_GE(preloaded.size(), 5u);
  ASSERT_GE(direct.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(preloaded[i].high_us, 100, 1e-6) << i;
    EXPECT_NEAR(direct[i].high_us, 100, 1e-6) << i;
  }
  EXPECT_NEAR(preloaded[3].high_us, 600, 1e-6);
  EXPECT_NEAR(preloaded[3].start_us - preloaded[2].start_us, 1000, 1e-6);
  // the write, 8 cycles after CNT reached 300
  EXPECT_NEAR(direct[3].start_us - direct[2].start_us, 300 + 8 / 72.0, 1e-6);
  EXPECT_NEAR(direct[3].start_us + direct[3].high_us - direct[2].start_us, 600, 1e-6);
  EXPECT_NEAR(direct[4].high_us, 600, 1e-6);
  EXPECT_NEAR(direct[4].start_us - direct[2].start_us, 1000, 1e-6);
  EXPECT_EQ(outcome.results[0], 600u);  // CCR3 reads the preload
}

// TIM1's output shows nothing until MOE is set after TIM4's eighth match;
// TIM4's compare interrupt comes at each toggle, TIM1's at each match from
// then on.
TEST(TimerOutputs, MainOutputEnableAndCompareInterrupts) {
  const PinOutcome outcome = run("Timers_pwm", false);
  const auto toggles = outcome.pins.of('B', 6);
  const std::vector<Pulse> tim1 = pulses(outcome.pins, 'A', 8);
  ASSERT_GE(toggles.size(), 9u);  // the pin configured, then its toggles
  ASSERT_FALSE(tim1.empty());
  const double eighth_us = static_cast<double>(toggles[8].first) / kPicosPerMicro;
  EXPECT_GT(tim1.front().start_us, eighth_us);
  EXPECT_LT(tim1.front().start_us, eighth_us + 11);
  EXPECT_NEAR(outcome.results[1], toggles.size() - 1, 1);
  EXPECT_NEAR(outcome.results[2], tim1.size(), 1);
}

// Rise and fall of PA0 captured on two channels of TI1, 300 counts apart;
// the filtered channel misses the glitch and takes the pulse 256 cycles
// late; the fourth and eighth rises of PA3 captured, the second overrunning
// the first; the firmware's own pulse on PA6 measured to the cycle, and a
// timer's own PWM output captured at its falls.
TEST(TimerInputs, CaptureTheCountAtTheEdgesTheySelect) {
  const PinOutcome outcome = run("Timers_capture", false);
  ASSERT_GE(outcome.results.size(), 8u);
  EXPECT_EQ(outcome.results[0], 0x6u);  // CC1IF, CC2IF
  EXPECT_EQ(outcome.results[2], 0u);    // cleared by reading CCR1 and CCR2
  const std::vector<Pulse> own = pulses(outcome.pins, 'A', 6);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_NEAR(outcome.results[1], own[0].high_us * 72, 1e-3);
  EXPECT_EQ(outcome.results[3], 300u);
  EXPECT_EQ(outcome.results[4], 2004u);  // 2000 us and 256 cycles of the filter, and the sampling
  EXPECT_EQ(outcome.results[5], 1u);
  EXPECT_EQ(outcome.results[6], 0x1010u);  // CC4IF, CC4OF
  EXPECT_EQ(outcome.results[7], 5400u);
  EXPECT_EQ(outcome.results[8], 180u);  // TIM4's falls, where the count meets CCR1
  EXPECT_EQ(outcome.results[9], 180u);
}

// After the remap TIM3's CH1 leaves PA6 for PC6 with the same pulses.
TEST(TimerRemap, MovesTheChannelToItsOtherPin) {
  const PinOutcome outcome = run("Timers_remap", false);
  EXPECT_EQ(outcome.results[0], 0xC00u);
  const auto before = outcome.pins.of('A', 6);
  const std::vector<Pulse> after = pulses(outcome.pins, 'C', 6);
  ASSERT_FALSE(before.empty());
  ASSERT_GE(after.size(), 3u);
  EXPECT_LT(static_cast<double>(before.back().first) / kPicosPerMicro, after.front().start_us);
  for (std::size_t i = 1; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].high_us, 500, 1e-6);
    EXPECT_NEAR(after[i].start_us - after[i - 1].start_us, 1000, 1e-6);
  }
}

}  // namespace
}  // namespace vistrel::test
