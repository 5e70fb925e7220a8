#include "pacer.h"

#include <cmath>
#include <thread>

namespace vistrel::cli {

std::chrono::nanoseconds SteadyClock::now() { return std::chrono::steady_clock::now().time_since_epoch(); }

void SteadyClock::sleep_until(std::chrono::nanoseconds time) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(time));
}

Pacer::Pacer(HostClock& clock, double speed) : clock_(clock), speed_(speed), start_(clock.now()) {}

void Pacer::wait_for(board::Picoseconds emulated) {
  if (std::isinf(speed_)) return;
  constexpr double kPicosPerNano = 1000;
  const auto host = std::chrono::nanoseconds(std::llround(static_cast<double>(emulated) / kPicosPerNano / speed_));
  if (clock_.now() < start_ + host) clock_.sleep_until(start_ + host);
}

}  // namespace vistrel::cli
