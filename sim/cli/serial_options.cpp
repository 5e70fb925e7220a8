#include "serial_options.h"

#include <optional>
#include <stdexcept>

#include "board/serial_source.h"
#include "number/number_text.h"
#include "pin_drive.h"

namespace vistrel::cli {

namespace {

double volts_of(const std::string& text, const std::string& option) {
  const std::optional<double> value = parse_decimal(text);
  if (!value || *value < 0 || *value > 5)
    throw std::invalid_argument("'" + option + "': '" + text + "' is not a decimal voltage from 0 to 5");
  return *value;
}

}  // namespace

UsartFile parse_usart_file(const std::string& option) {
  const std::size_t equals = option.find('=');
  if (equals == std::string::npos) {
    if (option.empty()) throw std::invalid_argument("no file named");
    return {1, option};
  }
  const std::string name = option.substr(0, equals);
  const bool usb = name == "USB";
  if (!usb && (name.size() != 6 || !name.starts_with("USART") || name[5] < '1' || name[5] > '3'))
    throw std::invalid_argument("'" + option + "': '" + name + "' is not USART1, USART2, USART3 or USB");
  if (equals + 1 == option.size()) throw std::invalid_argument("'" + option + "': no file named");
  return {usb ? board::kUsbPort : name[5] - '0', option.substr(equals + 1)};
}

UsartFile parse_usart_input(const std::string& option) {
  const std::size_t at = option.rfind('@');
  if (at == std::string::npos) return parse_usart_file(option);
  if (at == 0) throw std::invalid_argument("'" + option + "': no file named");
  UsartFile input = parse_usart_file(option.substr(0, at));
  try {
    input.start = parse_time(option.substr(at + 1));
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument("'" + option + "': " + error.what());
  }
  return input;
}

AnalogInput parse_analog_input(const std::string& option) {
  const std::size_t equals = option.find('=');
  const std::string pin = option.substr(0, equals);
  AnalogInput input{};
  std::optional<board::Pin> analog;
  try {
    if (equals != std::string::npos) analog = board::parse_pin(pin);
  } catch (const std::invalid_argument&) {
  }
  if (!analog || !has_adc_channel(*analog))
    throw std::invalid_argument("'" + option + "' is not PIN=VOLTS or PIN=VOLTS@TIME,... for an analog pin, " +
                                kAdcPins);
  input.port = analog->port;
  input.pin = analog->number;
  const std::string rest = option.substr(equals + 1);
  if (rest.find('@') == std::string::npos) {
    input.steps.push_back({0, volts_of(rest, option)});
    return input;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t comma = std::min(rest.find(',', start), rest.size());
    const std::string step = rest.substr(start, comma - start);
    const std::size_t at = step.find('@');
    if (at == std::string::npos) throw std::invalid_argument("'" + option + "': '" + step + "' is not VOLTS@TIME");
    const board::Picoseconds time = parse_time(step.substr(at + 1));
    if (!input.steps.empty() && time <= input.steps.back().first)
      throw std::invalid_argument("'" + option + "': the times must increase");
    input.steps.push_back({time, volts_of(step.substr(0, at), option)});
    start = comma + 1;
  }
  return input;
}

}  // namespace vistrel::cli
