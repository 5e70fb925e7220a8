// Inputs driven from outside the chip, as `--drive PIN=LEVEL@TIME,...` gives
// them: from each TIME on the pin is held at LEVEL, 0 or 1, or let go (z) to
// read its pull again; before the first TIME nothing drives it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/pin_name.h"

namespace vistrel::cli {

// A level from a time on; nullopt: let go.
struct DriveStep {
  board::Picoseconds from;
  std::optional<bool> level;
};

struct PinDrive {
  board::Pin pin;
  std::vector<DriveStep> steps;  // in time order
  std::string named;             // how errors name it: "--drive PA0=1@5ms", or a board file's place and id
};

// Parses "PA0=0@0ms,1@500ms,z@1s"; throws std::invalid_argument naming what
// is wrong. Whether the pin is free to drive is the run's to say: the link
// may be anywhere.
PinDrive parse_drive(const std::string& text);
// A decimal time with its unit, ns, us, ms or s (a bare number is in ms),
// from 0 to a day; a time above 0 but below a picosecond is refused.
board::Picoseconds parse_time(const std::string& text);
// Whether an ADC channel reads the pin: 0-7 on PA0-PA7, 8 and 9 on PB0 and
// PB1. Every analog input, from --adc, a board file or a scenario, is checked so.
bool has_adc_channel(board::Pin pin);
inline constexpr const char* kAdcPins = "PA0-PA7, PB0 or PB1";  // for messages

// A pin driven by a schedule.
class ScheduledPin : public board::PinDriver {
 public:
  explicit ScheduledPin(std::vector<DriveStep> steps) : steps_(std::move(steps)) {}

  bool level(board::Picoseconds now) override { return at(now).value_or(false); }
  bool drives(board::Picoseconds now) override { return at(now).has_value(); }
  std::optional<board::Picoseconds> next_change(board::Picoseconds now) override;

 private:
  std::optional<bool> at(board::Picoseconds now) const;

  const std::vector<DriveStep> steps_;
};

}  // namespace vistrel::cli
