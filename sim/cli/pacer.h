// Pacing of a run to emulated time, for a person watching it: the host is held
// back until as much host time has passed since the start as the emulated time
// reached asks for, at a chosen speed. The emulation itself never waits; only
// what watches it does.
#pragma once

#include <chrono>

#include "board/time.h"

namespace vistrel::cli {

class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual std::chrono::nanoseconds now() = 0;
  virtual void sleep_until(std::chrono::nanoseconds time) = 0;
};

// The host's monotonic clock, with real sleeps.
class SteadyClock : public HostClock {
 public:
  std::chrono::nanoseconds now() override;
  void sleep_until(std::chrono::nanoseconds time) override;
};

class Pacer {
 public:
  // speed: emulated time per host time, 1 for real time; infinity for no
  // waiting at all. The start is now.
  Pacer(HostClock& clock, double speed);

  // Returns once the host has caught up with `emulated` since the start; at
  // once when it is already past it (the emulation is slower than the speed).
  void wait_for(board::Picoseconds emulated);

 private:
  HostClock& clock_;
  double speed_;
  std::chrono::nanoseconds start_;
};

}  // namespace vistrel::cli
