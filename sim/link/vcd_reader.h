// Reads a value change dump of the link, recorded by this simulator or by a
// logic analyzer on a real board, and streams the changes of the clock, data
// and (if present) BUSY signals as line events in time order.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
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

inline const std::vector<std::string> kClockNames = {"SCL", "CLK", "CLOCK", "SCK"};
inline const std::vector<std::string> kDataNames = {"SDA", "DAT", "DATA", "DIO"};
inline const std::vector<std::string> kBusyNames = {"BUSY"};

// The longest token (a name, an identifier, a value) the reader takes.
inline constexpr std::size_t kVcdMaxToken = 1 << 20;

struct VcdSummary {
  std::string clock, data, busy;  // the names found, as printable text; busy empty when the capture has none
  Picoseconds end = 0;            // the last time stamp
};

// Throws VcdError naming the file (and the line) for anything it cannot read.
// The file is read a buffer at a time, so memory does not grow with it.
VcdSummary read_vcd(const std::string& path, const VcdSignals& signals, LineSink& sink);

// The same for a capture held in memory; `name` stands for it in errors.
VcdSummary read_vcd(std::string_view contents, const std::string& name, const VcdSignals& signals, LineSink& sink);

}  // namespace vistrel::link
