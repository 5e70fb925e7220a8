// Streaming decoder of the two-wire link. A start condition (data falls while
// the clock is high) opens a frame and a stop condition (data rises while the
// clock is high) closes it. In between, each bit is the data level when the
// clock rises, held until it falls; eight bits make a byte, most significant
// first, and a ninth clock follows each byte. Every clock phase and every
// part of a start or stop, inside a frame or not, must last at least the
// half-period. A line's first level at time 0 is where it starts.
#pragma once

#include "frame.h"
#include "line.h"

namespace vistrel::link {

inline constexpr Picoseconds kHalfPeriod = 50 * board::kPicosPerMicro;

class FrameDecoder : public LineSink {
 public:
  explicit FrameDecoder(FrameSink& sink, Picoseconds half_period = kHalfPeriod)
      : sink_(sink), half_period_(half_period) {}

  void line_changed(const LineEvent& event) override;
  // A frame still open when the waveform ends is reported as cut.
  void finish(Picoseconds now);

 private:
  enum class State {
    Idle,       // between frames: waiting for a start condition
    Started,    // start seen, clock still high
    ClockLow,   // in a frame, clock low: data may change to set up a bit
    ClockHigh,  // in a frame, clock high: a bit is sampled and must hold
  };

  void clock_rose(Picoseconds t);
  void clock_fell(Picoseconds t);
  void data_fell(Picoseconds t);
  void data_rose(Picoseconds t);
  void open_frame(Picoseconds t);
  void close_frame(Picoseconds t);
  void cut_frame(Picoseconds t, const char* why);
  // Inline: nearly every edge passes; the fault is made out of line.
  void check_at_least(Picoseconds from, Picoseconds to, const char* phase) {
    if (to - from < half_period_) too_short(from, to, phase);
  }
  void too_short(Picoseconds from, Picoseconds to, const char* phase);
  void fault(Picoseconds t, std::string what) { sink_.fault({t, std::move(what)}); }

  FrameSink& sink_;
  const Picoseconds half_period_;

  State state_ = State::Idle;
  bool clock_ = false;
  bool data_ = false;
  bool clock_seen_ = false;  // a change of the line has come
  bool data_seen_ = false;
  Picoseconds clock_rose_at_ = 0;
  Picoseconds clock_fell_at_ = 0;
  Picoseconds data_edge_at_ = 0;  // the data change of the last start or stop
  bool stop_hold_pending_ = false;
  bool framed_ = false;  // a start condition has come

  bool sample_ = false;
  int bit_ = 0;  // bits of the current byte taken so far; 8 = waiting for the ninth clock
  std::uint8_t byte_ = 0;
  Frame frame_;
};

}  // namespace vistrel::link
