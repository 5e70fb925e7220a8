#include "link_tap.h"

namespace vistrel::link {

LinkTap::LinkTap(board::Board& board, BusyLine* busy) : board_(board), busy_(busy) {
  board_.add_pin_listener(this);
  board_.drive_pin(kLinkPort, kBusyPin, busy_);
}

LinkTap::~LinkTap() {
  board_.remove_pin_listener(this);
  board_.drive_pin(kLinkPort, kBusyPin, nullptr);
}

void LinkTap::pin_changed(const board::PinEvent& event) {
  if (event.port != kLinkPort || (event.pin != kClockPin && event.pin != kDataPin)) return;
  bool& level = event.pin == kClockPin ? clock_level_ : data_level_;
  if (event.level == level) return;  // configured to the level it had: no change on the line
  level = event.level;
  if (busy_) busy_->flush(event.time, *this);
  line_changed({event.time, event.pin == kClockPin ? Line::Clock : Line::Data, event.level});
}

void LinkTap::line_changed(const LineEvent& event) {
  for (LineSink* sink : sinks_) sink->line_changed(event);
}

}  // namespace vistrel::link
