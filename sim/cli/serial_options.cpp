#include "serial_options.h"

#include <cmath>
#include <stdexcept>

#include "link/printable.h"

namespace vistrel::cli {

namespace {

std::runtime_error bad(const char* option, const std::string& spec, const std::string& why) {
  return std::runtime_error(std::string(option) + " " + link::quote(spec) + ": " + why);
}

// A number that fills `text` entirely, if it is one.
bool whole_number(const std::string& text, double& value) {
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

board::Picoseconds time_of(const std::string& text, const std::string& spec) {
  struct Unit {
    const char* suffix;
    double picos;
  };
  static constexpr Unit kUnits[] = {{"ms", 1e9}, {"us", 1e6}, {"s", 1e12}};
  for (const Unit& unit : kUnits) {
    const std::string suffix = unit.suffix;
    if (text.size() <= suffix.size() || !text.ends_with(suffix)) continue;
    double value = 0;
    // a day of emulated time at most, as --until
    if (!whole_number(text.substr(0, text.size() - suffix.size()), value) || value < 0 || value * unit.picos > 864e17)
      break;
    return static_cast<board::Picoseconds>(value * unit.picos);
  }
  throw bad("--adc", spec, "'" + text + "' is not a time such as 500ms, 20us or 1.5s");
}

double volts_of(const std::string& text, const std::string& spec) {
  double value = 0;
  if (!whole_number(text, value) || value < 0 || value > 5)
    throw bad("--adc", spec, "'" + text + "' is not a voltage from 0 to 5");
  return value;
}

}  // namespace

UsartFile usart_file(const std::string& spec, const char* option) {
  const std::size_t equals = spec.find('=');
  if (equals == std::string::npos) {
    if (spec.empty()) throw bad(option, spec, "no file named");
    return {1, spec};
  }
  const std::string name = spec.substr(0, equals);
  if (name.size() != 6 || !name.starts_with("USART") || name[5] < '1' || name[5] > '3')
    throw bad(option, spec, "'" + name + "' is not USART1, USART2 or USART3");
  if (equals + 1 == spec.size()) throw bad(option, spec, "no file named");
  return {name[5] - '0', spec.substr(equals + 1)};
}

AnalogInput analog_input(const std::string& spec) {
  const std::size_t equals = spec.find('=');
  const std::string pin = spec.substr(0, equals);
  AnalogInput input{};
  // ADC channels 0-7 on PA0-PA7, 8 and 9 on PB0 and PB1
  const bool on_a = pin.size() == 3 && pin.starts_with("PA") && pin[2] >= '0' && pin[2] <= '7';
  const bool on_b = pin.size() == 3 && pin.starts_with("PB") && (pin[2] == '0' || pin[2] == '1');
  if (equals == std::string::npos || (!on_a && !on_b))
    throw bad("--adc", spec, "give PIN=VOLTS or PIN=VOLTS@TIME,... for an analog pin, PA0-PA7, PB0 or PB1");
  input.port = pin[1];
  input.pin = pin[2] - '0';
  std::string rest = spec.substr(equals + 1);
  if (rest.find('@') == std::string::npos) {
    input.steps.push_back({0, volts_of(rest, spec)});
    return input;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t comma = std::min(rest.find(',', start), rest.size());
    const std::string step = rest.substr(start, comma - start);
    const std::size_t at = step.find('@');
    if (at == std::string::npos) throw bad("--adc", spec, "'" + step + "' is not VOLTS@TIME");
    const board::Picoseconds time = time_of(step.substr(at + 1), spec);
    if (!input.steps.empty() && time <= input.steps.back().first)
      throw bad("--adc", spec, "the times must increase");
    input.steps.push_back({time, volts_of(step.substr(0, at), spec)});
    start = comma + 1;
  }
  return input;
}

}  // namespace vistrel::cli
