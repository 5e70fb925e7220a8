// The levels of the link lines at instants, as a logic analyzer samples them
// or an export lists them, turned into line events. The first instant gives
// every line's level, as a value change dump's initial values do; later ones
// give only the lines that changed.
#pragma once

#include <optional>

#include "line.h"

namespace vistrel::link {

struct Levels {
  bool clock = false;
  bool data = false;
  bool busy = false;
  bool operator==(const Levels&) const = default;
};

class LevelChanges {
 public:
  // has_busy: the capture has a BUSY line; without one, busy levels are ignored.
  LevelChanges(LineSink& sink, bool has_busy) : sink_(sink), has_busy_(has_busy) {}

  // Lines that change at one instant changed between two samples, in an
  // order the capture does not keep. They are passed as a transfer makes
  // them: a falling clock first, then data and BUSY, a rising clock last, so
  // that data which changes in the sample of a clock edge was set up while
  // the clock was low.
  void at(Picoseconds t, const Levels& now) {
    const bool first = !last_;
    const Levels before = last_.value_or(Levels{});
    if ((first || before.clock != now.clock) && !now.clock) sink_.line_changed({t, Line::Clock, false});
    if (first || before.data != now.data) sink_.line_changed({t, Line::Data, now.data});
    if (has_busy_ && (first || before.busy != now.busy)) sink_.line_changed({t, Line::Busy, now.busy});
    if ((first || before.clock != now.clock) && now.clock) sink_.line_changed({t, Line::Clock, true});
    last_ = now;
  }

 private:
  LineSink& sink_;
  const bool has_busy_;
  std::optional<Levels> last_;
};

}  // namespace vistrel::link
