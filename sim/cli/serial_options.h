// What `run` takes about the chip's serial lines and analog inputs: files for
// what each USART sends and receives and what the ITM sends on SWO, and the
// voltages on analog pins.
#pragma once

#include <string>
#include <vector>

#include "rig/analog_schedule.h"

namespace vistrel::cli {

// A file for one USART: "FILE" is USART1's, "USART2=FILE" another's;
// "USB=FILE" the USB port's CDC-ACM data (board::kUsbPort).
struct UsartFile {
  int usart;
  std::string path;
  board::Picoseconds start = 0;  // for --serial-in: no byte before
};
// Throws std::invalid_argument naming what is wrong.
UsartFile parse_usart_file(const std::string& option);
// As parse_usart_file, with "@TIME" after the file, as --drive takes times,
// for when its first byte may come: "USART2=keys.txt@500ms". A file whose
// name holds '@' is given with "@0" after it.
UsartFile parse_usart_input(const std::string& option);

// An analog input and what it is given: PA0-PA7, PB0, PB1.
struct AnalogInput {
  char port;
  int pin;
  std::vector<rig::AnalogSchedule::Step> steps;
};
// "PA1=1.65" or "PA1=0.5@0ms,2.5@500ms", times as --drive takes them; throws
// std::invalid_argument naming what is wrong.
AnalogInput parse_analog_input(const std::string& option);

struct SerialSettings {
  std::vector<UsartFile> outputs;         // --serial
  std::vector<UsartFile> inputs;          // --serial-in
  std::vector<AnalogInput> analog;        // --adc
  std::vector<std::string> expect_texts;  // --expect-serial, UTF-8
  std::vector<std::string> fail_texts;    // --fail-serial, UTF-8
  std::string swo;                        // --swo: the ITM packets, raw
  std::string swo_text;                   // --swo-text: what stimulus port 0 sends
};

}  // namespace vistrel::cli
