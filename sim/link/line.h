// The three lines of the display link and their level changes in time.
#pragma once

#include "board/time.h"

namespace vistrel::link {

using board::Picoseconds;

enum class Line { Clock, Data, Busy };

struct LineEvent {
  Picoseconds time;
  Line line;
  bool level;
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void line_changed(const LineEvent& event) = 0;
};

}  // namespace vistrel::link
