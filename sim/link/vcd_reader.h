// Reads a value change dump of the link, recorded by this simulator or by a
// logic analyzer on a real board, and streams the changes of the clock, data
// and (if present) BUSY signals as line events in time order.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "line.h"

namespace vistrel::link {

class VcdError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which signals are the link's. An empty name picks the first signal named
// after the usual names of that line, in any letter case.
struct VcdSignals {
  std::string clock;
  std::string data;
  std::string busy;
};

// Built before main, where running out of memory ends the program either way.
// NOLINTBEGIN(cert-err58-cpp)
inline const std::vector<std::string> kClockNames = {"SCL", "CLK", "CLOCK", "SCK"};
inline const std::vector<std::string> kDataNames = {"SDA", "DAT", "DATA", "DIO"};
inline const std::vector<std::string> kBusyNames = {"BUSY"};
// NOLINTEND(cert-err58-cpp)

struct VcdSummary {
  std::string clock, data, busy;  // the names found; busy empty when the capture has none
  Picoseconds end = 0;            // the last time stamp
};

// Throws VcdError naming the file (and the line) for anything it cannot read.
VcdSummary read_vcd(const std::string& path, const VcdSignals& signals, LineSink& sink);

}  // namespace vistrel::link
