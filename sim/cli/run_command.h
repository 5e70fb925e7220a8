// `vistrel-sim run`: the firmware image from reset on the emulated board, the
// simulated module on its link.
#pragma once

#include <string>

#include "screen.h"

namespace vistrel::cli {

struct RunSettings {
  std::string image;
  std::string vcd;     // empty: no waveform file
  std::string frames;  // empty: frame log on standard output only
  double until_ms = 10'000;
  double quiet_ms = 2'000;
  bool no_crystal = false;
  ScreenSettings screen;
};

// Returns the process exit status: 0 for a clean run, 1 when the firmware or
// the link faulted.
int run_command(const RunSettings& settings);

}  // namespace vistrel::cli
