// A peripheral whose interrupt requests change as emulated time passes, with
// no access of the core: a timer's reload, a character finishing on a line.
// The board asks each source when its next change can come, runs the core to
// the earliest, and lets the source raise its requests then; a core asleep or
// polling until then costs nothing.
#pragma once

#include <cstdint>

namespace vistrel::board {

class InterruptSource {
 public:
  virtual ~InterruptSource() = default;
  // The first core cycle count at which the source's requests may change if
  // nothing is written meanwhile; kNeverChanges when they cannot.
  virtual std::uint64_t next_event() const = 0;
  // Raises the requests whose time has come by cycle `now`, and nothing
  // else: the board may ask when nothing of this source is due.
  virtual void raise_due(std::uint64_t now) = 0;
};

}  // namespace vistrel::board
