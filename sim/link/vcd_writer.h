// Writes the link's lines as a value change dump that waveform viewers and
// logic analyzer programs open: one-bit wires SCL, SDA and BUSY in scope
// "vistrel", nanosecond timescale, and beside them any further wires named
// when it is made, such as the chip's other pins.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "line.h"

namespace vistrel::link {

inline constexpr const char* kVcdClockName = "SCL";
inline constexpr const char* kVcdDataName = "SDA";
inline constexpr const char* kVcdBusyName = "BUSY";

class VcdWriter : public LineSink {
 public:
  // A further wire: its name and its level at time 0.
  struct Wire {
    std::string name;
    bool level;
  };
  static constexpr std::size_t kMaxWires = 90;  // each takes one printable identifier code

  // Writes the header and the levels at time 0.
  VcdWriter(std::ostream& out, bool clock, bool data, bool busy, const std::vector<Wire>& wires = {});

  void line_changed(const LineEvent& event) override;
  // The further wire `index` changes to `level` at `time`, no earlier than the last change written.
  void wire_changed(std::size_t index, Picoseconds time, bool level);
  // Marks the end of the recording at `now`, so viewers show the last levels.
  void finish(Picoseconds now);

 private:
  void stamp(Picoseconds t);

  std::ostream& out_;
  std::uint64_t last_ns_ = 0;
};

}  // namespace vistrel::link
