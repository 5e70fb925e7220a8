// Emulated time: an integer count of picoseconds since reset, derived from
// executed core cycles, never from host time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vistrel::board {

using Picoseconds = std::uint64_t;

constexpr Picoseconds kPicosPerMicro = 1'000'000;
constexpr Picoseconds kPicosPerMilli = 1'000'000'000;

constexpr Picoseconds micros(std::uint64_t us) { return us * kPicosPerMicro; }
constexpr Picoseconds millis(std::uint64_t ms) { return ms * kPicosPerMilli; }
constexpr double to_micros(Picoseconds t) { return static_cast<double>(t) / kPicosPerMicro; }

// "1234.567 ms": a time as the reports give it, to the microsecond.
inline std::string milliseconds_text(Picoseconds t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", to_micros(t) / 1000.0);
  return text;
}

}  // namespace vistrel::board
