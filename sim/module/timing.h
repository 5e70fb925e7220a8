// How long the module holds BUSY high: at power-on, and after each frame for
// the work the frame asks of it.
#pragma once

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

  // Reads "key=duration" pairs separated by commas, each duration a number
  // with a unit of s, ms, us or ns ("glyph=2ms,dot=5us"); keys as above.
  // Throws std::invalid_argument naming what it cannot read.
  static Timing parse(const std::string& table);
};

}  // namespace vistrel::module
