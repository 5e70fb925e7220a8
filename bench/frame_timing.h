// The link's timing in a run of an image from reset, with the simulated
// module on the link: each frame from its start condition to its stop
// condition, and the clock phases inside frames as the pins show them.
#pragma once

#include <cstddef>
#include <cstdint>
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
  std::uint32_t stack_used = 0;  // bytes below the top of the stack that SP reached
  Span clock_high;   // bit clocks: the rise that samples a bit to its fall
  Span clock_low;    // from a fall to the rise that samples the next bit
  Span before_stop;  // from the last fall to the rise of the stop condition
};

// Under the cycle model, or with `one_cycle` every instruction a cycle (and
// a crystal that starts within the 1280 polls, which then take fewer cycles).
LinkTiming measure_link_timing(const board::ElfImage& image, bool one_cycle);

}  // namespace vistrel::bench
