// The BUSY line as the module drives it: a level in time, set ahead by the
// module (or a test), read by the board whenever the firmware samples the pin,
// and reported to the line sinks in time order.
#pragma once

#include <deque>
#include <utility>

#include "board/board.h"
#include "line.h"

namespace vistrel::link {

class BusyLine : public board::PinDriver {
 public:
  explicit BusyLine(bool initial = false) : level_(initial) {}

  // From time `from` on, the line is at `level`; times come in order.
  void set(Picoseconds from, bool level);
  // High from `from` (or earlier, if it already is) until `until`, in place
  // of whatever was set from `from` on.
  void hold_high(Picoseconds from, Picoseconds until);
  bool level(Picoseconds now) override;
  std::optional<Picoseconds> next_change(Picoseconds now) override;
  // When the line last changed to the level it has at `now` (0: power-on).
  Picoseconds level_since(Picoseconds now) const;
  // The level as last reported to the sinks.
  bool reported_level() const { return level_; }
  // Reports each change that has taken effect by `until`, once.
  void flush(Picoseconds until, LineSink& sink);

 private:
  bool level_;                 // the level up to the first pending change
  Picoseconds level_at_ = 0;   // since when level_ has held
  std::deque<std::pair<Picoseconds, bool>> pending_;
};

}  // namespace vistrel::link
