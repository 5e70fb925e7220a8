#include "clock.h"

namespace vistrel::board {

namespace {
constexpr unsigned __int128 kPicosPerSecond = 1'000'000'000'000ULL;
}

void Clock::set_hclk(std::uint64_t cycles, std::uint32_t hz) {
  if (hz == hz_) return;
  segment_time_ = time_at(cycles);
  segment_cycles_ = cycles;
  hz_ = hz;
}

Picoseconds Clock::time_at(std::uint64_t cycles) const {
  const unsigned __int128 elapsed = cycles - segment_cycles_;
  return segment_time_ + static_cast<Picoseconds>(elapsed * kPicosPerSecond / hz_);
}

std::uint64_t Clock::cycles_at(Picoseconds t) const {
  if (t <= segment_time_) return segment_cycles_;
  const unsigned __int128 span = static_cast<unsigned __int128>(t - segment_time_) * hz_;
  return segment_cycles_ + static_cast<std::uint64_t>((span + kPicosPerSecond - 1) / kPicosPerSecond);
}

}  // namespace vistrel::board
