// What the frame decoder makes of the link: frames, and faults in the
// waveform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "line.h"

namespace vistrel::link {

struct Frame {
  Picoseconds start = 0;  // the start condition
  Picoseconds end = 0;    // the stop condition
  std::vector<std::uint8_t> bytes;
};

// "00 13 FF"
std::string hex_bytes(const std::vector<std::uint8_t>& bytes);
// The same, put after `text`, which keeps its storage.
void append_hex_bytes(std::string& text, const std::vector<std::uint8_t>& bytes);

struct LinkFault {
  Picoseconds time;
  std::string what;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const Frame& frame) = 0;
  virtual void fault(const LinkFault& fault) = 0;
  // Something on the link that is no frame but harms none either.
  virtual void notice(const LinkFault&) {}
};

// Hands every frame and fault to each of its sinks, in the order added.
class FrameFanout : public FrameSink {
 public:
  void add(FrameSink& sink) { sinks_.push_back(&sink); }
  void frame(const Frame& frame) override {
    for (FrameSink* sink : sinks_) sink->frame(frame);
  }
  void fault(const LinkFault& fault) override {
    for (FrameSink* sink : sinks_) sink->fault(fault);
  }
  void notice(const LinkFault& notice) override {
    for (FrameSink* sink : sinks_) sink->notice(notice);
  }

 private:
  std::vector<FrameSink*> sinks_;
};

}  // namespace vistrel::link
