// A master on an I2C bus beside the chip, addressing it: from `at`, and
// every `every` after if given (`count` times, or for ever), a write of `write` and (after a repeated
// START when there are both) a read of `read` bytes, acknowledging all but
// the last. A slot that comes while the last transaction still goes on
// (the chip stretching SCL) is skipped. Each transaction reports a line:
//   0x30: write 01 02 AB ack, read 11 22 33 44
//   0x30: write 01 02 nack          (the last byte listed was not acknowledged)
//   0x30: address nack
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rig/i2c_bus.h"

namespace vistrel::rig {

struct I2cControllerPlan {
  std::uint8_t address = 0;
  std::vector<std::uint8_t> write;
  unsigned read = 0;
  Picoseconds at = 0;
  std::optional<Picoseconds> every;
  std::optional<unsigned> count;  // transactions; with `every` and none, for ever
  Picoseconds bit = 10'000'000;   // the SCL period: 100 kHz
};

class ScriptedI2cController : public I2cController {
 public:
  explicit ScriptedI2cController(I2cControllerPlan plan) : plan_(std::move(plan)), start_(plan_.at) {}

  std::optional<PlannedI2cTransfer> next() override;
  std::string done(const board::I2cTransferResult& result, Picoseconds now) override;

 private:
  const I2cControllerPlan plan_;
  Picoseconds start_;
  unsigned done_ = 0;
};

}  // namespace vistrel::rig
