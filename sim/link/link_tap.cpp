/*
 * Filters the board's pin changes down to real clock and data edges and passes them, merged with
 * BUSY changes, to the sinks in the order they were added.
 */
#include "link_tap.h"

namespace vistrel::link {

LinkTap::LinkTap(board::Board& board, const LinkPins& pins, BusyLine* busy)
    : board_(board), pins_(pins), busy_(busy) {
  board_.add_pin_listener(this);
  board_.drive_pin(pins_.busy.port, pins_.busy.pin, busy_);
}

LinkTap::~LinkTap() {
  board_.remove_pin_listener(this);
  board_.drive_pin(pins_.busy.port, pins_.busy.pin, nullptr);
}

void LinkTap::pin_changed(const board::PinEvent& event) {
  const Pin pin{event.port, event.pin};
  if (!(pin == pins_.clock) && !(pin == pins_.data)) return;
  bool& level = pin == pins_.clock ? clock_level_ : data_level_;
  if (event.level == level) return;  // configured to the level it had: no change on the line
  level = event.level;
  // Earlier BUSY changes must reach the sinks before this edge, or their events would run
  // backwards in time.
  if (busy_) busy_->flush(event.time, *this);
  line_changed({event.time, pin == pins_.clock ? Line::Clock : Line::Data, event.level});
}

void LinkTap::line_changed(const LineEvent& event) {
  for (LineSink* sink : sinks_) sink->line_changed(event);
}

}  // namespace vistrel::link
