// The link's timing in a run of an image from reset, with the simulated
// module on the link: each frame from its start condition to its stop
// condition, and the clock phases inside frames as the pins show them.
#pragma once

#include <cstddef>
#include <vector>

#include "board/elf_image.h"
#include "board/time.h"

namespace vistrel::bench {

using board::Picoseconds;

struct FrameTime {
  std::size_t bytes;
  Picoseconds measured;  // start condition to stop condition
  Picoseconds expected;  // (350 + 900·n) µs
};

struct Span {
  Picoseconds min = ~Picoseconds{0};
  Picoseconds max = 0;
  std::size_t count = 0;
  void add(Picoseconds length);
};

struct LinkTiming {
  std::vector<FrameTime> frames;
  Span clock_high;   // bit clocks: the rise that samples a bit to its fall
  Span clock_low;    // from a fall to the rise that samples the next bit
  Span before_stop;  // from the last fall to the rise of the stop condition
};

LinkTiming measure_link_timing(const board::ElfImage& image);

}  // namespace vistrel::bench
