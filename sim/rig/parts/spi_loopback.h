// MOSI wired straight to MISO: every frame comes back as it went out.
#pragma once

#include "rig/spi_bus.h"

namespace vistrel::rig {

class SpiLoopback : public SpiTarget {
 public:
  void select(bool, board::Picoseconds) override {}
  std::uint8_t exchange(std::uint8_t mosi, board::Picoseconds) override { return mosi; }
};

}  // namespace vistrel::rig
