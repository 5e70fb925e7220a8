// Where the link meets the board: the clock, data and BUSY pins of
// LinkPins. The tap turns the board's pin changes into line events,
// interleaves the BUSY changes in time order, and hands them to every sink.
#pragma once

#include <vector>

#include "board/board.h"
#include "busy_line.h"
#include "line.h"
#include "link_pins.h"

namespace vistrel::link {

class LinkTap : public board::PinListener, public LineSink {
 public:
  // Wires itself to the board: listens to its pins and drives BUSY from
  // `busy`, or leaves the BUSY pin undriven when it is null.
  LinkTap(board::Board& board, const LinkPins& pins, BusyLine* busy);
  ~LinkTap() override;

  void add_sink(LineSink& sink) { sinks_.push_back(&sink); }
  // Reports the BUSY changes up to `now`; call when the run ends.
  void finish(Picoseconds now) {
    if (busy_) busy_->flush(now, *this);
  }

 private:
  void pin_changed(const board::PinEvent& event) override;
  void line_changed(const LineEvent& event) override;

  board::Board& board_;
  const LinkPins pins_;
  BusyLine* busy_;
  std::vector<LineSink*> sinks_;
  bool clock_level_ = false;  // as last reported; both lines are low at reset
  bool data_level_ = false;
};

}  // namespace vistrel::link
