// What `run` takes about the chip's serial lines and analog inputs: files for
// what each USART sends and receives, and the voltages on analog pins.
#pragma once

#include <string>
#include <vector>

#include "board/time.h"
#include "rig/analog_schedule.h"

namespace vistrel::cli {

struct SerialSettings {
  std::vector<std::string> outputs;        // --serial FILE or USARTn=FILE
  std::vector<std::string> inputs;         // --serial-in FILE or USARTn=FILE
  std::vector<std::string> analog;         // --adc PIN=VOLTS or PIN=VOLTS@TIME,...
  std::vector<std::string> expect_texts;   // --expect-serial, UTF-8
  std::vector<std::string> fail_texts;     // --fail-serial, UTF-8
};

// A file for one USART: "FILE" is USART1's.
struct UsartFile {
  int usart;
  std::string path;
};
// Throws std::runtime_error naming `option` for a malformed spec.
UsartFile usart_file(const std::string& spec, const char* option);

// An analog input and what it is given: PA0-PA7, PB0, PB1.
struct AnalogInput {
  char port;
  int pin;
  std::vector<rig::AnalogSchedule::Step> steps;
};
// "PA1=1.65" or "PA1=0.5@0ms,2.5@500ms"; a time is a number with s, ms or us.
AnalogInput analog_input(const std::string& spec);

}  // namespace vistrel::cli
