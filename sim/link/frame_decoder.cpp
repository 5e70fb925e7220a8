#include "frame_decoder.h"

#include <algorithm>
#include <cstdio>

namespace vistrel::link {

void FrameDecoder::line_changed(const LineEvent& event) {
  if (event.line == Line::Busy) return;
  // a line's first level at time 0 is where a recorded waveform starts, not an edge
  bool& seen = event.line == Line::Clock ? clock_seen_ : data_seen_;
  const bool starting = !seen && event.time == 0;
  seen = true;
  if (starting) {
    (event.line == Line::Clock ? clock_ : data_) = event.level;
    return;
  }
  if (event.line == Line::Clock) {
    if (event.level == clock_) return;
    clock_ = event.level;
    clock_ ? clock_rose(event.time) : clock_fell(event.time);
  } else {
    if (event.level == data_) return;
    data_ = event.level;
    if (!clock_) return;  // set-up of the next bit, or idle
    data_ ? data_rose(event.time) : data_fell(event.time);
  }
}

void FrameDecoder::too_short(Picoseconds from, Picoseconds to, const char* phase) {
  char text[160];
  std::snprintf(text, sizeof text, "%s lasted %.3f us, shorter than the %.3f us half-period", phase,
                board::to_micros(to - from), board::to_micros(half_period_));
  fault(to, text);
}

void FrameDecoder::clock_rose(Picoseconds t) {
  clock_rose_at_ = t;
  if (state_ != State::ClockLow) return;  // between frames the clock pulses only ahead of a start
  check_at_least(clock_fell_at_, t, "clock low phase");
  sample_ = data_;
  state_ = State::ClockHigh;
}

void FrameDecoder::clock_fell(Picoseconds t) {
  clock_fell_at_ = t;
  switch (state_) {
    case State::Idle:
      if (stop_hold_pending_) check_at_least(data_edge_at_, t, "clock high after the stop");
      stop_hold_pending_ = false;
      return;
    case State::Started:
      check_at_least(data_edge_at_, t, "clock high after the start");
      state_ = State::ClockLow;
      return;
    case State::ClockHigh:
      check_at_least(clock_rose_at_, t, "clock high phase");
      state_ = State::ClockLow;
      if (bit_ < 8) {
        byte_ = static_cast<std::uint8_t>((byte_ << 1) | (sample_ ? 1 : 0));
        ++bit_;
      } else {  // the ninth clock: the byte is complete
        frame_.bytes.push_back(byte_);
        bit_ = 0;
        byte_ = 0;
      }
      return;
    case State::ClockLow:
      return;
  }
}

// Both lines are high before a start from the clock's rise, or from a stop
// when the clock stayed high after it.
void FrameDecoder::data_fell(Picoseconds t) {
  const Picoseconds high_from = state_ == State::Idle ? std::max(clock_rose_at_, data_edge_at_) : clock_rose_at_;
  if (state_ == State::ClockHigh || state_ == State::Started) cut_frame(t, "start condition inside a frame");
  check_at_least(high_from, t, "clock high before the start");
  open_frame(t);
}

// A stop is timed the same way inside a frame or outside one.
void FrameDecoder::data_rose(Picoseconds t) {
  data_edge_at_ = t;
  check_at_least(clock_rose_at_, t, "clock high before the stop");
  stop_hold_pending_ = true;
  if (state_ == State::Idle) {
    // firmware brings the link up with a stop, which leaves it idle; a later
    // one between frames changes nothing either
    sink_.notice({t, framed_ ? "stop condition outside a frame: the link was idle and stays so"
                             : "the firmware released the link: idle, ready for the first frame"});
    return;
  }
  if (state_ == State::Started) {
    fault(t, "stop condition right after the start: a frame without bytes");
    state_ = State::Idle;
    return;
  }
  close_frame(t);
}

void FrameDecoder::open_frame(Picoseconds t) {
  framed_ = true;
  data_edge_at_ = t;
  stop_hold_pending_ = false;  // the start ended the time after the stop
  frame_ = Frame{t, t, {}};
  bit_ = 0;
  byte_ = 0;
  state_ = State::Started;
}

void FrameDecoder::close_frame(Picoseconds t) {
  state_ = State::Idle;
  frame_.end = t;
  if (bit_ != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "stop condition after %d bits of byte %zu: the byte is lost", bit_,
                  frame_.bytes.size() + 1);
    fault(t, text);
  }
  if (frame_.bytes.empty()) {
    fault(t, "frame without bytes");
    return;
  }
  sink_.frame(frame_);
}

void FrameDecoder::cut_frame(Picoseconds t, const char* why) {
  fault(t, std::string(why) + ": the open frame is cut");
  close_frame(t);
}

void FrameDecoder::finish(Picoseconds now) {
  if (state_ != State::Idle) cut_frame(now, "waveform ended inside a frame");
}

}  // namespace vistrel::link
