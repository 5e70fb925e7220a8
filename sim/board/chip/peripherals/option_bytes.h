// The user option bytes in system memory, as an unprotected part holds them:
// each byte beside its complement, RDP the key that leaves the flash
// unprotected, USER, Data0, Data1 and WRP0-3 erased. Read-only: programming
// them through the FPEC is not modelled.
#pragma once

#include <cstdint>

#include "board/peripheral.h"

namespace vistrel::board {

class OptionBytes : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0x1FFF'F800;
  static constexpr std::uint32_t kSize = 0x10;
  // RDP 0xA5, nRDP 0x5A, USER 0xFF, nUSER 0x00; then Data0-1 and WRP0-3, 0xFF beside 0x00
  static constexpr std::uint32_t kWords[4] = {0x00FF'5AA5, 0x00FF'00FF, 0x00FF'00FF, 0x00FF'00FF};

  std::string name() const override { return "OPTION_BYTES"; }
  RegisterRead read(std::uint32_t offset) override {
    if (offset >= kSize) return std::nullopt;
    return kWords[offset / 4];
  }
  bool write(std::uint32_t, std::uint32_t) override { return false; }
  void reset() override {}
};

}  // namespace vistrel::board
