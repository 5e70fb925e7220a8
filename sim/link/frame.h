// What the frame decoder makes of the link: frames, and faults in the
// waveform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "line.h"

namespace vistrel::link {

struct Frame {
  Picoseconds start;  // the start condition
  Picoseconds end;    // the stop condition
  std::vector<std::uint8_t> bytes;
};

struct LinkFault {
  Picoseconds time;
  std::string what;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const Frame& frame) = 0;
  virtual void fault(const LinkFault& fault) = 0;
};

}  // namespace vistrel::link
