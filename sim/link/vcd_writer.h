// Writes the link's lines as a value change dump that waveform viewers and
// logic analyzer programs open: one-bit wires SCL, SDA and BUSY in scope
// "vistrel", nanosecond timescale.
#pragma once

#include <ostream>

#include "line.h"

namespace vistrel::link {

inline constexpr const char* kVcdClockName = "SCL";
inline constexpr const char* kVcdDataName = "SDA";
inline constexpr const char* kVcdBusyName = "BUSY";

class VcdWriter : public LineSink {
 public:
  // Writes the header and the levels at time 0.
  VcdWriter(std::ostream& out, bool clock, bool data, bool busy);

  void line_changed(const LineEvent& event) override;
  // Marks the end of the recording at `now`, so viewers show the last levels.
  void finish(Picoseconds now);

 private:
  void stamp(Picoseconds t);

  std::ostream& out_;
  std::uint64_t last_ns_ = 0;
};

}  // namespace vistrel::link
