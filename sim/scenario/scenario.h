// A scenario as its file gives it: steps run in order on emulated time, each
// a wait for something the firmware does, an act on the board, or a check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace vistrel::scenario {

enum class StepKind {
  Delay,           // delay: 500ms
  WaitSerial,      // wait-serial: TEXT, or {text, port, timeout}
  WaitText,        // wait-text: TEXT, or {text, timeout}: the module draws it
  WaitScreen,      // wait-screen: FILE.png, or {compare-with, timeout}: the panel shows it
  WaitPin,         // wait-pin: {part-id or pin, value, timeout}
  SetControl,      // set-control: {part-id, control, value}
  Press,           // press: PART-ID, or {part-id}: pressed, held, released
  WriteSerial,     // write-serial: TEXT, or {text or bytes, port}
  SetAdc,          // set-adc: {pin, volts}
  ExpectPin,       // expect-pin: {part-id or pin, value}
  ExpectSerial,    // expect-serial: TEXT, or {text, port}
  ExpectText,      // expect-text: TEXT
  ExpectScreen,    // expect-screen: {compare-with: FILE.png}
  TakeScreenshot,  // take-screenshot: {save-to: FILE.png}
  Log,             // log: TEXT
};

// Where a step is written, for every message about it.
struct Place {
  std::string file;
  int line = 0;  // from 1
  int column = 0;
};

// "scenario.yaml:7:5"
std::string describe(const Place& place);

// A serial source as board/serial_source.h numbers them; kAnySource: any of them.
inline constexpr int kAnySource = -1;

struct Step {
  StepKind kind = StepKind::Log;
  Place place;
  std::string shown;                // the step as written, on one line: "wait-serial: up 00:00:03"
  std::string text;                 // what is looked for, logged or written; the control of set-control
  std::vector<std::uint8_t> bytes;  // write-serial's bytes
  int source = kAnySource;          // the serial source looked at, or written to (a USART)
  board::Picoseconds time = 0;      // delay's length, a wait's timeout
  std::string path;                 // a picture, against the scenario's directory
  std::string part;                 // a part's id
  std::optional<board::Pin> pin;    // a pin named directly
  double value = 0;                 // a level, volts, a control's value
};

struct Scenario {
  std::string path;
  std::string name;  // its `name:`, or the file's stem
  std::vector<Step> steps;
};

// What a wait takes when its step gives no timeout: five seconds of emulated time.
inline constexpr board::Picoseconds kDefaultTimeout = 5 * board::kPicosPerMilli * 1000;

const char* step_name(StepKind kind);

}  // namespace vistrel::scenario
