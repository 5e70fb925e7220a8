// `vistrel-sim decode`: a recorded waveform through the same decoder and
// module, rendered.
#pragma once

#include <string>

#include "link/vcd_reader.h"
#include "screen.h"

namespace vistrel::cli {

struct DecodeSettings {
  std::string vcd;
  link::VcdSignals signals;
  std::string frames;  // empty: frame log on standard output only
  double half_period_us = 50;
  ScreenSettings screen;
};

// Returns the process exit status: 0 for a clean waveform, 1 when the link or
// the module found faults.
int decode_command(const DecodeSettings& settings);

}  // namespace vistrel::cli
