// Where the link meets the board: PB11 is the clock, PB10 the data, PB7 BUSY.
// The tap turns the board's pin changes into line events, interleaves the
// BUSY changes in time order, and hands them to every sink.
#pragma once

#include <vector>

#include "board/board.h"
#include "busy_line.h"
#include "line.h"

namespace vistrel::link {

inline constexpr char kLinkPort = 'B';
inline constexpr int kClockPin = 11;
inline constexpr int kDataPin = 10;
inline constexpr int kBusyPin = 7;

class LinkTap : public board::PinListener, public LineSink {
 public:
  // Wires itself to the board: listens to its pins and drives BUSY from
  // `busy`, or leaves the BUSY pin undriven when it is null.
  LinkTap(board::Board& board, BusyLine* busy);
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
  BusyLine* busy_;
  std::vector<LineSink*> sinks_;
  bool clock_level_ = false;  // as last reported; both lines are low at reset
  bool data_level_ = false;
};

}  // namespace vistrel::link
