// How long the module holds BUSY high: at power-on, and after each frame for
// the work the frame asks of it.
#pragma once

#include <cstdint>
#include <string>

#include "board/time.h"

namespace vistrel::module {

using board::Picoseconds;

struct Timing {
  Picoseconds boot = 300 * board::kPicosPerMilli;   // power-on and reset
  Picoseconds frame = 50 * board::kPicosPerMicro;   // taking in any frame
  Picoseconds glyph = 200 * board::kPicosPerMicro;  // each character drawn
  Picoseconds dot = 2 * board::kPicosPerMicro;      // each dot of a figure
  Picoseconds bitmap_dot = 250'000;                 // each dot of a bitmap: 0.25 us
  Picoseconds clear = 2 * board::kPicosPerMilli;    // clearing the picture

  // The longest duration a key of the table may take.
  static constexpr Picoseconds kLongest = 10'000 * board::kPicosPerMilli;

  // Reads "key=duration" pairs separated by commas, each duration a number
  // (digits, a fraction, an exponent; no sign) with a unit of s, ms, us or ns
  // ("glyph=2ms,dot=5us"), at most kLongest; keys as above, each at most once.
  // Throws std::invalid_argument naming the pair it cannot take.
  static Timing parse(const std::string& table);
};

// Work adds up without wrapping: a count of steps times the time of one, and
// the sum of two times, stop at the largest time there is.
Picoseconds times(std::uint64_t count, Picoseconds each);
Picoseconds plus(Picoseconds a, Picoseconds b);

}  // namespace vistrel::module
