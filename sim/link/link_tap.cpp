#include "link_tap.h"

namespace vistrel::link {

LinkTap::LinkTap(board::Board& board, BusyLine* busy) : board_(board), busy_(busy) {
  board_.set_pin_listener(this);
  board_.drive_pin(kLinkPort, kBusyPin, busy_);
}

LinkTap::~LinkTap() {
  board_.set_pin_listener(nullptr);
  board_.drive_pin(kLinkPort, kBusyPin, nullptr);
}

void LinkTap::pin_changed(const board::PinEvent& event) {
  if (event.port != kLinkPort || (event.pin != kClockPin && event.pin != kDataPin)) return;
  if (busy_) busy_->flush(event.time, *this);
  line_changed({event.time, event.pin == kClockPin ? Line::Clock : Line::Data, event.level});
}

void LinkTap::line_changed(const LineEvent& event) {
  for (LineSink* sink : sinks_) sink->line_changed(event);
}

}  // namespace vistrel::link
