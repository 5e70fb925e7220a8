/*
 * Keeps the line as one settled level plus a queue of later changes in time order. The queries
 * walk the queue without altering it, and flush alone moves changes from it into the settled level
 * while reporting them.
 */
#include "busy_line.h"

namespace vistrel::link {

void BusyLine::set(Picoseconds from, bool level) { pending_.emplace_back(from, level); }

void BusyLine::hold_high(Picoseconds from, Picoseconds until) {
  while (!pending_.empty() && pending_.back().first >= from) pending_.pop_back();
  // With a rise at 5 and a fall at 12 pending, holding from 10 to 20 drops the fall, finds the
  // line already high and adds only the fall at 20.
  if (!level(from)) pending_.emplace_back(from, true);
  pending_.emplace_back(until, false);
}

bool BusyLine::level(Picoseconds now) {
  bool level = level_;
  for (const auto& [time, next] : pending_) {
    if (time > now) break;
    level = next;
  }
  return level;
}

std::optional<Picoseconds> BusyLine::next_change(Picoseconds now) {
  bool level = level_;
  for (const auto& [time, next] : pending_) {
    if (time > now && next != level) return time;
    level = next;
  }
  return std::nullopt;
}

Picoseconds BusyLine::level_since(Picoseconds now) const {
  Picoseconds since = level_at_;
  bool level = level_;
  for (const auto& [time, next] : pending_) {
    if (time > now) break;
    if (next != level) since = time;
    level = next;
  }
  return since;
}

void BusyLine::flush(Picoseconds until, LineSink& sink) {
  while (!pending_.empty() && pending_.front().first <= until) {
    const auto [time, next] = pending_.front();
    pending_.pop_front();
    // An entry that repeats the level is no edge, so it is dropped and level_at_ keeps the earlier
    // time.
    if (next == level_) continue;
    level_ = next;
    level_at_ = time;
    sink.line_changed({time, Line::Busy, next});
  }
}

}  // namespace vistrel::link
