// Test images judged by what crosses their pins: an image runs on the board
// with the pins driven from outside as `--drive` would, and what the chip
// put on every pin, the resets and what the image kept in its `results` come
// back, with what it sent on USART1.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/pin_drive.h"
#include "support/test_rig.h"

namespace vistrel::test {

struct PinTrace : board::PinListener {
  std::vector<board::PinEvent> events;
  void pin_changed(const board::PinEvent& event) override { events.push_back(event); }
  // The times `port``pin` changed, with its levels.
  std::vector<std::pair<Picoseconds, bool>> of(char port, int pin) const;
};

struct PinOutcome {
  rig::RunEnd end = rig::RunEnd::Fault;
  PinTrace pins;
  std::vector<board::ChipReset> resets;
  std::vector<std::uint32_t> results;
  std::vector<std::uint8_t> flash;  // as the run left it
  std::vector<std::string> ignored;  // why, for each place
  std::string fault;
  std::string serial;         // what USART1 sent
  std::uint32_t presses = 0;  // the EXTI image's count of EXTI0 interrupts
  std::uint64_t skipped = 0;  // the cycles fast-forwarded over
};

// Runs test image `name` until `until` of emulated time, or until it idles.
PinOutcome run_pin_image(const std::string& name, bool exact, const std::vector<cli::PinDrive>& drives,
                         Picoseconds until);
// The same on a board set up as `options` say, with the I2C parts `--part`
// would attach (`lm75@I2C1,celsius=25.5`).
PinOutcome run_pin_image(const std::string& name, const rig::RigOptions& options,
                         const std::vector<cli::PinDrive>& drives, Picoseconds until,
                         const std::vector<std::string>& parts);

// Whether two runs put the same changes on the pins, at the same times.
void expect_same_pins(const PinOutcome& fast, const PinOutcome& exact);

}  // namespace vistrel::test
