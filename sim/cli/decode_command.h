// `vistrel-sim decode`: a recorded waveform through the same decoder and
// module, rendered.
#pragma once

#include <cstdint>
#include <string>

#include "expectations.h"
#include "link/capture.h"
#include "screen.h"

namespace vistrel::cli {

struct DecodeSettings {
  std::string capture;  // a VCD file, a sigrok session or a Logic 2 CSV export
  link::LinkSignals signals;
  std::string frames;  // empty: frame log on standard output only
  double half_period_us = 50;
  std::uint64_t max_samples = 0;  // 0: the budget from the capture's size on disk
  ScreenSettings screen;
  ExpectSettings expect;
};

// Returns the process exit status: 0 for a clean waveform, 1 when the link or
// the module found faults, 4 when the screen is not what was expected.
int decode_command(const DecodeSettings& settings);

}  // namespace vistrel::cli
