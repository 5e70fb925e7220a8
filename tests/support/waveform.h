// Link waveforms made in a test, driven the way the firmware drives the lines.
#pragma once

#include <cstdint>
#include <vector>

#include "link/line.h"

namespace vistrel::test {

using board::micros;
using board::Picoseconds;

// Builds a link waveform the way the firmware drives it, with a chosen
// half-period.
class Waveform {
 public:
  // step: the time between two edges that follow with no wait.
  explicit Waveform(Picoseconds half, Picoseconds step = micros(1) / 10) : half_(half), step_(step) {}

  Waveform& start() { return clock(true).wait().data(false).wait().clock(false).wait(); }
  Waveform& stop() { return data(false).wait().clock(true).wait().data(true).wait().clock(false).wait(); }
  Waveform& bits(std::uint8_t byte, int count) {
    for (int i = 0; i < count; ++i) data((byte >> (7 - i)) & 1).pulse();
    return *this;
  }
  Waveform& byte(std::uint8_t b) { return bits(b, 8).pulse(); }  // eight bits and the ninth clock
  Waveform& pulse() { return clock(true).wait().clock(false).wait(); }

  Waveform& clock(bool level) { return edge(link::Line::Clock, level); }
  Waveform& data(bool level) { return edge(link::Line::Data, level); }
  Waveform& wait() {
    now_ += half_;
    return *this;
  }
  Picoseconds now() const { return now_; }

  void play(link::LineSink& sink) const {
    for (const link::LineEvent& e : events_) sink.line_changed(e);
  }
  const std::vector<link::LineEvent>& events() const { return events_; }
  // The frame's bytes as the firmware sends them: start, bytes, stop.
  Waveform& frame(const std::vector<std::uint8_t>& bytes) {
    start();
    for (const std::uint8_t b : bytes) byte(b);
    return stop();
  }

 private:
  Waveform& edge(link::Line line, bool level) {
    now_ += step_;  // a few instructions between edges
    events_.push_back({now_, line, level});
    return *this;
  }

  Picoseconds half_;
  Picoseconds step_;
  Picoseconds now_ = 0;
  std::vector<link::LineEvent> events_;
};

}  // namespace vistrel::test
