#include "pin_drive.h"

#include <cmath>
#include <stdexcept>

#include "number/number_text.h"

namespace vistrel::cli {

bool has_adc_channel(board::Pin pin) {
  return (pin.port == 'A' && pin.number <= 7) || (pin.port == 'B' && pin.number <= 1);
}

board::Picoseconds parse_time(const std::string& text) {
  // a bare number is in milliseconds; a day of emulated time, as --until allows at most
  const std::optional<double> picos = parse_duration(text, 1e9);
  if (!picos || *picos > 86'400 * 1e12)
    throw std::invalid_argument("'" + text + "' is not a decimal time such as 500ms, 20us or 1.5s, from 0 to a day");
  const auto time = static_cast<board::Picoseconds>(std::llround(*picos));
  if (time == 0 && *picos != 0)
    throw std::invalid_argument("'" + text + "' is shorter than a picosecond, the finest time the board keeps");
  return time;
}

PinDrive parse_drive(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos)
    throw std::invalid_argument("'" + text + "' is not PIN=LEVEL@TIME,... such as PA0=0@0ms,1@500ms");
  PinDrive drive{board::parse_pin(text.substr(0, equals)), {}, "--drive " + text};
  std::size_t start = equals + 1;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string step = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t at = step.find('@');
    const std::string level = step.substr(0, at);
    if (at == std::string::npos || (level != "0" && level != "1" && level != "z"))
      throw std::invalid_argument("'" + step + "' is not LEVEL@TIME with LEVEL 0, 1 or z");
    const board::Picoseconds from = parse_time(step.substr(at + 1));
    if (!drive.steps.empty() && from <= drive.steps.back().from)
      throw std::invalid_argument("'" + step + "' does not come after the step before it");
    drive.steps.push_back({from, level == "z" ? std::nullopt : std::optional<bool>(level == "1")});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return drive;
}

std::optional<bool> ScheduledPin::at(board::Picoseconds now) const {
  std::optional<bool> level;
  for (const DriveStep& step : steps_) {
    if (step.from > now) break;
    level = step.level;
  }
  return level;
}

std::optional<board::Picoseconds> ScheduledPin::next_change(board::Picoseconds now) {
  const std::optional<bool> current = at(now);
  for (const DriveStep& step : steps_)
    if (step.from > now && step.level != current) return step.from;
  return std::nullopt;
}

}  // namespace vistrel::cli
