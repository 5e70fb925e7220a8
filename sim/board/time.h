// Emulated time: an integer count of picoseconds since reset, derived from
// executed core cycles, never from host time.
#pragma once

#include <cstdint>

namespace vistrel::board {

using Picoseconds = std::uint64_t;

constexpr Picoseconds kPicosPerMicro = 1'000'000;
constexpr Picoseconds kPicosPerMilli = 1'000'000'000;

constexpr Picoseconds micros(std::uint64_t us) { return us * kPicosPerMicro; }
constexpr Picoseconds millis(std::uint64_t ms) { return ms * kPicosPerMilli; }
constexpr double to_micros(Picoseconds t) { return static_cast<double>(t) / kPicosPerMicro; }

}  // namespace vistrel::board
