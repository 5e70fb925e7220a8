// The device's electronic signature in system memory: the flash size in
// KiB and the 96-bit unique ID, read-only.
#pragma once

#include <cstdint>

#include "board/peripheral.h"

namespace vistrel::board {

class DeviceSignature : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0x1FFF'F7E0;
  static constexpr std::uint32_t F_SIZE = 0x00;
  static constexpr std::uint32_t U_ID = 0x08;  // three words from 0x1FFFF7E8

  static constexpr std::uint32_t kFlashKib = 64;
  // The board's own unique ID: what one Blue Pill's might be.
  static constexpr std::uint32_t kUniqueId[3] = {0x0668'FF34, 0x3437'4E43, 0x4316'2145};

  std::string name() const override { return "DEVICE_ID"; }
  RegisterRead read(std::uint32_t offset) override;
  bool write(std::uint32_t, std::uint32_t) override { return false; }
  void reset() override {}
};

}  // namespace vistrel::board
